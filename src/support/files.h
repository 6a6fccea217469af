#pragma once

#include <QString>

// File-name helpers. Names never contain \ / : * ? " < > |.

bool IsLegalFileName(const QString& name);
// The name with those characters removed; "_" when nothing is left.
QString SafeFileName(const QString& name);
// name + extension, or name-0 ... name-999 + extension, whichever is free first in `folder`
// (which ends in a separator); the folder is not part of the result.
QString UniqueFileName(const QString& folder, const QString& name, const QString& extension);
// True for an existing file; false for a folder or a missing path.
bool FileExists(const QString& path);

// Creates the folder (and missing parents) for the owner only (0700); an existing folder is
// tightened to that. False when it cannot be created or tightened.
bool MakePrivateFolder(const QString& path);
// The files directly in `folder` for the owner only (0600); its subfolders are left alone.
bool MakeFilesPrivate(const QString& folder);
// MakePrivateFolder for `path` and every folder below it, MakeFilesPrivate for every file; links
// are not followed. False when something could not be tightened.
bool MakePrivateTree(const QString& path);
