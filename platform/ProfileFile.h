#pragma once

// The settings file's object: a private profile file ("[Section]" lines and "Key=Value"
// lines), read and written key by key with the rules and the value conversions below.
//
// Rules: section and key names match without regard to letter case (blanks around them do
// not count); the first matching section and the first matching key in it are the ones used;
// a value loses its surrounding blanks, and one pair of matching quotes around it; lines
// starting with ";" are comments. Writing changes only the bytes of the one key line it
// writes (or inserts it after the section's last line, or appends a new section at the end);
// every other byte of the file stays as it was, unknown sections, keys and odd lines included.
// No line is ever deleted. The file is UTF-8 text; new lines end with "\n".

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

// ---- the conversions between values and their text ----

// A 32-bit integer: leading blanks, an optional sign, then decimal digits or hexadecimal
// digits after "$", "x", "X", "0x" or "0X". Anything else, or a value beyond 32 bits, fails.
// Hexadecimal takes up to 32 unsigned bits ("$FFFFFFFF" is -1).
bool iniTextToInt(QStringView text, qint32& value);
// A decimal number with the given decimal separator: blanks around it, an optional sign,
// digits with at most one separator, an optional exponent. Empty text fails.
bool iniTextToFloat(QStringView text, QChar decimalPoint, double& value);
// General format with 15 significant digits, trailing zeros dropped; fixed notation for
// magnitudes from 0.00001 up to 15 integer digits, else "1.5E-7"-style scientific notation.
QString iniFloatToText(double value, QChar decimalPoint);
// The decimal separator of the user's locale (a full stop under the C locales).
QChar localeDecimalPoint();

// ---- profile text ----

// The raw value of Section/Key in the profile text (blanks and quotes already removed), or
// nothing when the section or key is missing.
std::optional<QString> profileValue(const QByteArray& text, QStringView section, QStringView key);
// The profile text with Section/Key set to value; all other bytes are kept.
QByteArray profileWithValue(
    const QByteArray& text, QStringView section, QStringView key, const QString& value);

// One key's value, for writing several at once.
struct TIniValue {
    QString Section;
    QString Ident;
    QString Value;
};

class TIniFile {
public:
    // Creating the object does not touch the file.
    explicit TIniFile(QString fileName);

    const QString& FileName() const { return m_fileName; }

    // Each returns Default when the file, section or key is missing or the text does not
    // convert. A file that cannot be read, is no regular file or is larger than MaxFileSize
    // counts as missing.
    qint32 ReadInteger(const QString& Section, const QString& Ident, qint32 Default) const;
    double ReadFloat(const QString& Section, const QString& Ident, double Default) const;
    // At most MaxValueLength characters.
    QString ReadString(const QString& Section, const QString& Ident, const QString& Default) const;
    // Whether the file holds the key, with any value (an empty one too).
    bool ValueExists(const QString& Section, const QString& Ident) const;

    // Each rewrites the file at once, creating the file (and its folder), the section and the
    // key as needed. The new content goes to a temporary file in the same folder that then
    // replaces the old one, so a crash never leaves a cut file. A write that is refused or
    // fails part way (a full disk), or a file that exists but cannot be read back whole
    // (unreadable), throws EIniFileException "<full path> に書き込めません" and leaves the file
    // exactly as it was; a file larger than MaxFileSize, or one that the write would make so,
    // the same with a second line that says so. The replacement keeps the file's mode and
    // owner; a file with several hard links is rewritten in place, so that every name keeps
    // showing the one file, in an order that puts the old content back when a write fails. A
    // symbolic link is written through only when the running user owns both the link and the
    // file it names; otherwise the write is refused.
    void WriteInteger(const QString& Section, const QString& Ident, qint32 Value);
    void WriteFloat(const QString& Section, const QString& Ident, double Value);
    // Line breaks in Value become blanks; a value that would lose blanks or quotes on reading
    // is written in double quotes.
    void WriteString(const QString& Section, const QString& Ident, const QString& Value);
    // Writes every value, in order, in one rewrite of the file: after a crash the file holds
    // all of them or none (where the file is replaced; one with several names is rewritten in
    // place as above).
    void WriteValues(const QList<TIniValue>& Values);

    // Removes what writes killed part way left beside the file: the new file a write makes
    // ("." + the file's name + "." + eight hexadecimal digits) before it takes the old one's
    // place. Only regular files of the running user with exactly that name go; nothing else
    // is touched. For a start-up, when no other write of the file can be under way.
    void RemoveStrayTemporaries() const;

    // Far beyond any file written by hand or by the program: a bound on the memory a read takes.
    static constexpr qint64 MaxFileSize = qint64(64) << 20;
    static constexpr int MaxValueLength = 2047;

private:
    std::optional<QString> value(const QString& section, const QString& key) const;

    QString m_fileName;
};
