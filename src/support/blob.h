#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

// A growable byte buffer with five fixed text conversions:
// 0 UTF-16 little-endian, 1 low byte per character, 2 ANSI (Windows-1252), 3 hexadecimal,
// 4 Base64. Reading mode 0 from an odd number of bytes ignores the last byte; writing mode 3
// reads characters that are not hex digits as 0.
class BLOB {
public:
    enum Mode { Unicode = 0, Bytes = 1, Ansi = 2, Hex = 3, Base64 = 4 };

    QString Text(int eMode) const;
    void SetText(int eMode, const QString& rstrData);

    void SetData(const QByteArray& data) { m_data = data; }
    QByteArray Data() const { return m_data; }
    qsizetype Length() const { return m_data.size(); }
    void ReSize(qsizetype lNewLength);
    void Clear() { m_data.clear(); }
    std::unique_ptr<BLOB> Clone() const;

private:
    QByteArray m_data;
};

std::unique_ptr<BLOB> NewBLOB(const QString& rstrData, int eMode);

// «{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}», upper case; empty if the system fails.
QString NewGUID();
