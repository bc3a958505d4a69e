#pragma once

#include "data/result.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace varelo {

// The cells of one sheet as text: the header (the first row that holds anything) and the rows
// below it, each with its row number as the spreadsheet shows it (the first row is 1).
struct SheetTable
{
    QStringList header;
    int headerRow = 1;
    QList<QStringList> rows;
    QList<int> rowNumbers;
};

// What a reader accepts. The limits keep a hostile file from taking the machine's memory.
struct SheetReadOptions
{
    QString sheet;    // xlsx: the sheet's name; empty = the first sheet
    QString encoding; // csv: "utf-8", "gb18030" or empty = detected
    QChar delimiter;  // csv: ',', ';' or '\t'; null = detected from the header line
    qint64 maxFileSize = 512ll * 1024 * 1024;
    qint64 maxInflated = 1024ll * 1024 * 1024; // xlsx: bytes one part may inflate to
    int maxColumns = 1000;
};

// Reads a .xlsx or .csv file (by its extension; .txt reads as csv). A .xls file is refused with
// a message that asks for .xlsx. Failures carry a message for the user.
Result readSheet(const QString &path, const SheetReadOptions &options, SheetTable *out);
// What every file passes before it is read (there, a readable .xlsx or .csv within the size);
// `xlsx` tells which of the two.
Result checkSheetFile(const QString &path, const SheetReadOptions &options, bool *xlsx);
Result readXlsx(const QString &path, const SheetReadOptions &options, SheetTable *out);
Result readCsv(const QString &path, const SheetReadOptions &options, SheetTable *out);
// The rows of a .xlsx sheet handed on as they are read, each with its number as the spreadsheet
// shows it (blank ones too); the sink returns false to stop the reading.
using SheetRowSink = std::function<bool(QStringList &&row, int number)>;
Result readXlsxRows(const QString &path, const SheetReadOptions &options, const SheetRowSink &sink);
// The csv reader on bytes already read (the encoding detected unless chosen).
Result parseCsv(const QByteArray &bytes, const SheetReadOptions &options, SheetTable *out);

// The names of the sheets of a .xlsx file in their order; empty for other files.
QStringList xlsxSheetNames(const QString &path, QString *error = nullptr);

// Whether the bytes read as UTF-8 without a fault.
bool isValidUtf8(const QByteArray &bytes);
// Decodes GB18030 bytes; false when no decoder for it is available.
bool decodeGb18030(const QByteArray &bytes, QString *out);

// Whether a row holds nothing but blanks.
bool isBlankRow(const QStringList &row);
// Keeps the rows that hold anything and takes the first of them as the header.
void takeHeader(QList<QStringList> rows, QList<int> numbers, SheetTable *out);

} // namespace varelo
