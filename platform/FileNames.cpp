/*
 * Converts file names between raw bytes and UTF-16 text without losing bytes that are not valid
 * UTF-8. Decoding validates strictly and turns each rejected byte into a lone low surrogate;
 * encoding recognises those units and writes the single byte again. The round trip holds because
 * valid input never decodes to a lone surrogate. The display form is one-way and cannot be turned
 * back into the original bytes.
 */
#include "platform/FileNames.h"

#include <cstring>

namespace {

constexpr char16_t kEscapeBase = 0xDC00; // a kept byte b (0x80 to 0xFF) is U+DC00 + b

// The length of the valid UTF-8 sequence at p (at most n bytes available), or 0 when the byte
// at p does not start one. Decodes it into code.
int validSequence(const unsigned char* p, qsizetype n, char32_t& code)
{
    const unsigned char b0 = p[0];
    int length;
    char32_t min;
    if (b0 < 0x80) {
        code = b0;
        return 1;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        code = b0 & 0x1F;
        min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        code = b0 & 0x0F;
        min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        code = b0 & 0x07;
        min = 0x10000;
    } else {
        // Stray continuation bytes, C0 and C1 (which could only begin overlong forms) and F5
        // upwards (beyond U+10FFFF) end here.
        return 0;
    }
    // Checked before the loop reads on, so a sequence cut off by the end of the name is never read
    // past it.
    if (n < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (p[i] & 0x3F);
    }
    // E0 80 AF gives 0x2F, below the minimum 0x800. ED B2 80 would give U+DC80 and come back as
    // one byte instead of three.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

bool isKeptByte(char16_t unit)
{
    return unit >= kEscapeBase + 0x80 && unit <= kEscapeBase + 0xFF;
}

} // namespace

QString fileNameFromBytes(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        char32_t code = 0;
        const int length = validSequence(p + i, n - i, code);
        if (length == 0) {
            text.append(QChar(char16_t(kEscapeBase + p[i])));
            // Advances by one byte only, so a valid character right after a bad byte is still
            // found.
            ++i;
            continue;
        }
        if (code >= 0x10000) {
            text.append(QChar(QChar::highSurrogate(code)));
            text.append(QChar(QChar::lowSurrogate(code)));
        } else {
            text.append(QChar(char16_t(code)));
        }
        i += length;
    }
    return text;
}

QString fileNameFromBytes(const char* bytes)
{
    // A null pointer gives an empty name; strlen must not see it.
    return fileNameFromBytes(QByteArray(bytes, bytes ? qsizetype(std::strlen(bytes)) : 0));
}

QByteArray fileNameToBytes(const QString& name)
{
    QByteArray bytes;
    bytes.reserve(name.size());
    const qsizetype n = name.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t unit = name.at(i).unicode();
        char32_t code = unit;
        if (isKeptByte(unit)) {
            bytes.append(char(unit - kEscapeBase));
            continue;
        }
        if (QChar::isHighSurrogate(unit) && i + 1 < n && QChar::isLowSurrogate(name.at(i + 1).unicode())) {
            code = QChar::surrogateToUcs4(unit, name.at(i + 1).unicode());
            // Skips the low half, which may look like a kept byte: U+1F480 is D83D DC80, and its
            // DC80 must not be written as byte 80.
            ++i;
        } else if (QChar::isSurrogate(unit)) {
            code = 0xFFFD; // a lone surrogate that no name gave: nothing to keep
        }
        if (code < 0x80) {
            bytes.append(char(code));
        } else if (code < 0x800) {
            bytes.append(char(0xC0 | (code >> 6)));
            bytes.append(char(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            // U+3042 becomes E3 81 82.
            bytes.append(char(0xE0 | (code >> 12)));
            bytes.append(char(0x80 | ((code >> 6) & 0x3F)));
            bytes.append(char(0x80 | (code & 0x3F)));
        } else {
            bytes.append(char(0xF0 | (code >> 18)));
            bytes.append(char(0x80 | ((code >> 12) & 0x3F)));
            bytes.append(char(0x80 | ((code >> 6) & 0x3F)));
            bytes.append(char(0x80 | (code & 0x3F)));
        }
    }
    return bytes;
}

QString shownFileName(const QString& name)
{
    QString shown = name;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const char16_t unit = shown.at(i).unicode();
        const bool pair = QChar::isHighSurrogate(unit) && i + 1 < shown.size()
            && QChar::isLowSurrogate(shown.at(i + 1).unicode());
        // A true pair is stepped over whole; any other surrogate, kept byte or not, is replaced.
        if (pair)
            ++i;
        else if (QChar::isSurrogate(unit))
            shown[i] = QChar(QChar::ReplacementCharacter);
    }
    return shown;
}
