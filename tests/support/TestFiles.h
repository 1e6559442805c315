#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTest>

#include <cstdio>

// Whole-file reads and writes for test fixtures.

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The file whose name is these bytes, whatever they are: Qt's own names turn a byte that is no
// UTF-8 into U+FFFD.
inline void writeFileNamed(const QByteArray& path, const QByteArray& bytes)
{
    QFile file;
    FILE* stream = std::fopen(path.constData(), "wb");
    QVERIFY(stream != nullptr);
    QVERIFY(file.open(stream, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
    QCOMPARE(file.write(bytes), bytes.size());
}
