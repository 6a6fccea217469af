#pragma once

#include "support/keyedlist.h"

#include <memory>
#include <QFileDevice>
#include <QList>
#include <QString>

// A compact XML library for the settings files: a tree of nodes, a parser for a restricted
// dialect and an indenting serialiser. The dialect has no namespaces, no numeric character
// references, no DTD processing, one XML version ("1.0") and one encoding ("UTF-8"). Character
// content is UTF-8 inside the text; names and DOCTYPE bodies travel one byte per character.
// Every failure raises NorvoError with a number, a source and a description.

class XMLNode;
using XMLNodePtr = std::shared_ptr<XMLNode>;

// Node kinds (the value of NodeType()).
enum XMLNodeType : qint32 {
    XMLNotSet = 0,
    XMLElement = 1,
    XMLEmptyElement = 2,
    XMLText = 3,
    XMLCData = 4,
    XMLComment = 5,
    XMLDocType = 6,
    XMLProcInstr = 7,
};

// Deepest nesting LoadXML accepts, counting the document root as level 1. The parser descends
// recursively, so hostile input must not be able to exhaust the stack.
constexpr int XMLMaxDepth = 256;

// Largest file Load reads; a settings file is a few kilobytes.
constexpr qint64 XMLMaxFileSize = 16 * 1024 * 1024;

// The run-time library's number for a missing file.
constexpr qint32 XMLErrFileNotFound = 53;
// Keyed-list lookups of a missing member ("Invalid procedure call or argument").
constexpr qint32 XMLErrNoSuchItem = 5;

class XMLAttribute {
public:
    QString ID() const { return m_id; }
    void SetID(const QString& id);
    QString Value() const { return m_value; }
    void SetValue(const QString& value);
    // <ID>="<value escaped and UTF-8 encoded>"
    QString XML() const;

private:
    QString m_id;
    QString m_value;
};
using XMLAttributePtr = std::shared_ptr<XMLAttribute>;

class XMLAttributes {
public:
    // Sets the value of an existing attribute of that name or appends a new one.
    XMLAttributePtr Add(const QString& id, const QString& value);
    // Replaces the list with the attributes of `text` (already trimmed). Attributes parsed
    // before an error stay in the list.
    bool parse(const QString& text);
    QString XML() const;

    qsizetype Count() const { return m_items.count(); }
    // By name (letter case ignored); a missing name raises the lookup error.
    XMLAttributePtr Item(const QString& id) const;
    // By position, 1-based.
    XMLAttributePtr Item(qsizetype position) const;
    bool IsElement(const QString& id) const { return m_items.contains(id); }
    void Remove(const QString& id);
    void Clear() { m_items.clear(); }

    // Iteration in list order.
    QList<XMLAttributePtr> NewEnum() const;

private:
    KeyedList<XMLAttributePtr> m_items;
};

class XMLNodes {
public:
    // Appends; a node with a non-empty ID is also registered under "<Name> <ID>".
    void Add(const XMLNodePtr& node);
    // Builds and appends a node; kinds outside 1-5 and 7 add nothing and give null.
    XMLNodePtr AddBy(qint32 kind, const QString& name, const QString& text = QString(),
                     const QString& id = QString(), const QString& value = QString());

    QString XML() const { return IndentedXML(0); }
    QString IndentedXML(int depth) const;
    qsizetype Length() const;
    qsizetype Count() const { return m_items.size(); }

    // With `id`: the member under "<key> <id>"; without: the member registered under `key`.
    XMLNodePtr Item(const QString& key, const QString& id = QString()) const;
    // By position, 1-based.
    XMLNodePtr Item(qsizetype position) const;
    bool IsElement(const QString& key, const QString& id = QString()) const;
    bool IsElement(qsizetype position) const { return position >= 1 && position <= m_items.size(); }
    void Remove(const QString& key, const QString& id = QString());
    void Remove(qsizetype position);
    void Clear();

    const QList<XMLNodePtr>& NewEnum() const { return m_items; }
    QList<XMLNodePtr>::const_iterator begin() const { return m_items.cbegin(); }
    QList<XMLNodePtr>::const_iterator end() const { return m_items.cend(); }

private:
    static QString keyOf(const QString& key, const QString& id) { return key + QLatin1Char(' ') + id; }
    void unregister(const XMLNodePtr& node);

    QList<XMLNodePtr> m_items;
    KeyedList<XMLNodePtr> m_keyed;
};

class XMLNode {
public:
    XMLNode() = default;

    // Fails for an element of kind 1 or 2 whose name was never set.
    QString Name() const;
    // Write-once; the name must be legal.
    void SetName(const QString& name);
    bool HasChildren() const { return m_children.Count() > 0; }
    // Fails while the kind is not set.
    qint32 NodeType() const;
    // Write-once.
    void SetNodeType(qint32 kind);
    QString Text() const { return m_text; }
    void SetText(const QString& text);

    // The attribute "value".
    QString Value() const;
    void SetValue(const QString& value);
    // Value() as a 32-bit integer; 0 when it does not convert.
    qint32 LngValue() const;
    // "true"/"false" in any letter case, or a number (non-zero is true); otherwise false.
    bool BoolValue() const;
    // The attribute "ID"; once non-empty it cannot be changed.
    QString ID() const;
    void SetID(const QString& id);

    XMLNodes& Children() { return m_children; }
    const XMLNodes& Children() const { return m_children; }
    XMLAttributes& Attributes() { return m_attributes; }
    const XMLAttributes& Attributes() const { return m_attributes; }

    // The direct children named exactly `name` (letter case counts), in order.
    XMLNodes EnumChildrenByName(const QString& name) const;
    // The first element child (no arguments), the first element named `name`, or the child
    // registered under "<name> <id>" (a missing key raises the lookup error).
    XMLNodePtr First(const QString& name = QString(), const QString& id = QString()) const;
    qsizetype Length() const;
    QString XML() const { return IndentedXML(0); }
    QString IndentedXML(int depth) const;

    // The recursive parser: reads the content of this element from the position after `cursor`
    // up to and including its end tag; `cursor` ends on that tag's ">". `level` is this
    // element's nesting level (the document root is 1). Returns the depth of the subtree.
    int eat(qsizetype& cursor, const QString& text, int level = 1);

private:
    friend class XMLNodes;
    void appendXML(QString& out, int depth) const;

    QString m_name;
    qint32 m_type = XMLNotSet;
    QString m_text;
    XMLNodes m_children;
    XMLAttributes m_attributes;
};

class XMLDocument {
public:
    XMLDocument();

    QString XML() const;
    int Depth() const { return m_depth; }
    qsizetype Length() const { return m_root->Length(); }
    // Reads as empty; a DOCTYPE read from text lives on as a top-level kind-6 node.
    QString DocType() const { return QString(); }
    void SetDocType(const QString&) {}
    XMLAttributes& Attributes() { return m_root->Attributes(); }
    XMLNodes& Children() { return m_root->Children(); }
    const XMLNodes& Children() const { return m_root->Children(); }
    XMLNodes EnumChildrenByName(const QString& name) const { return m_root->EnumChildrenByName(name); }
    bool HasChildren() const { return m_root->HasChildren(); }
    XMLNodePtr First(const QString& name = QString(), const QString& id = QString()) const;
    XMLNode& Root() { return *m_root; }

    // Parses `text` and replaces the tree. On failure the document holds the partial tree.
    void LoadXML(const QString& text);
    // Reads a file byte by byte (each byte one character) and parses it.
    void Load(const QString& file);
    // Writes XML() one byte per character. The file is replaced atomically (a temporary file
    // renamed over the old one) and created with `permissions`.
    void Save(const QString& file,
              QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner) const;
    // Serialises the tree and parses the result back into the document.
    bool Validate();

private:
    XMLNodePtr m_root;
    int m_depth = 0;
};
