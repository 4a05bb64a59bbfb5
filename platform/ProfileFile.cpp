#include "platform/ProfileFile.h"

#include "platform/Exceptions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// ---- conversions ----

namespace {

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

int digitValue(QChar c, int base)
{
    const char16_t u = c.unicode();
    int d = -1;
    if (u >= '0' && u <= '9')
        d = u - '0';
    else if (u >= 'a' && u <= 'f')
        d = u - 'a' + 10;
    else if (u >= 'A' && u <= 'F')
        d = u - 'A' + 10;
    return d < base ? d : -1;
}

} // namespace

bool iniTextToInt(QStringView s, qint32& value)
{
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n && isBlank(s[i]))
        ++i;
    bool negative = false;
    if (i < n && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))) {
        negative = s[i] == QLatin1Char('-');
        ++i;
    }
    int base = 10;
    if (i < n && (s[i] == QLatin1Char('$') || s[i] == QLatin1Char('x') || s[i] == QLatin1Char('X'))) {
        base = 16;
        ++i;
    } else if (i + 1 < n && s[i] == QLatin1Char('0')
        && (s[i + 1] == QLatin1Char('x') || s[i + 1] == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    }
    if (i >= n)
        return false;
    // Hexadecimal spans the 32 unsigned bits; decimal the signed range.
    const quint64 limit = base == 16 ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    quint64 magnitude = 0;
    for (; i < n; ++i) {
        const int d = digitValue(s[i], base);
        if (d < 0)
            return false;
        magnitude = magnitude * quint64(base) + quint64(d);
        if (magnitude > limit)
            return false;
    }
    quint32 bits = quint32(magnitude);
    if (negative)
        bits = 0u - bits;
    value = qint32(bits);
    return true;
}

bool iniTextToFloat(QStringView s, QChar decimalPoint, double& value)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && isBlank(s[begin]))
        ++begin;
    while (end > begin && isBlank(s[end - 1]))
        --end;
    // Check the shape and build the same number with "." for the locale-free parser.
    std::string ascii;
    ascii.reserve(size_t(end - begin));
    qsizetype i = begin;
    if (i < end && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))) {
        if (s[i] == QLatin1Char('-'))
            ascii += '-';
        ++i;
    }
    int mantissaDigits = 0;
    bool separatorSeen = false;
    for (; i < end; ++i) {
        const QChar c = s[i];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            ascii += char(c.unicode());
            ++mantissaDigits;
        } else if (c == decimalPoint && !separatorSeen) {
            ascii += '.';
            separatorSeen = true;
        } else {
            break;
        }
    }
    if (mantissaDigits == 0)
        return false;
    if (i < end && (s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E'))) {
        ascii += 'e';
        ++i;
        if (i < end && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))) {
            ascii += char(s[i].unicode());
            ++i;
        }
        int exponentDigits = 0;
        for (; i < end && s[i] >= QLatin1Char('0') && s[i] <= QLatin1Char('9'); ++i) {
            ascii += char(s[i].unicode());
            ++exponentDigits;
        }
        if (exponentDigits == 0)
            return false;
    }
    if (i != end)
        return false;
    double parsed = 0;
    const char* first = ascii.data();
    const char* last = first + ascii.size();
    const auto result = std::from_chars(first, last, parsed);
    if (result.ec != std::errc() || result.ptr != last || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

QString iniFloatToText(double value, QChar decimalPoint)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    if (value == 0)
        return QStringLiteral("0");

    // 15 significant digits, rounded once: "d.dddddddddddddde[+-]x".
    char buffer[64];
    const auto result
        = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14);
    const std::string_view text(buffer, size_t(result.ptr - buffer));
    const size_t e = text.find('e');
    const bool negative = text.front() == '-';
    std::string digits;
    for (char c : text.substr(negative ? 1 : 0, e - (negative ? 1 : 0)))
        if (c != '.')
            digits += c;
    int exponent = 0;
    std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), exponent);
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    QString out;
    if (negative)
        out += QLatin1Char('-');
    const int count = int(digits.size());
    if (exponent < -5 || exponent >= 15) {
        out += QLatin1Char(digits[0]);
        if (count > 1) {
            out += decimalPoint;
            out += QLatin1String(digits.data() + 1, count - 1);
        }
        out += QLatin1Char('E');
        out += QString::number(exponent);
    } else if (exponent < 0) {
        out += QLatin1Char('0');
        out += decimalPoint;
        out += QString(-exponent - 1, QLatin1Char('0'));
        out += QLatin1String(digits.data(), count);
    } else {
        const int integerDigits = exponent + 1;
        for (int k = 0; k < integerDigits; ++k)
            out += QLatin1Char(k < count ? digits[size_t(k)] : '0');
        if (count > integerDigits) {
            out += decimalPoint;
            out += QLatin1String(digits.data() + integerDigits, count - integerDigits);
        }
    }
    return out;
}

QChar localeDecimalPoint()
{
    const QString point = QLocale::system().decimalPoint();
    return point.size() == 1 ? point.at(0) : QLatin1Char('.');
}

// ---- profile text ----

namespace {

bool isBlankByte(char c)
{
    return c == ' ' || c == '\t';
}

QByteArrayView trimmedView(QByteArrayView v)
{
    qsizetype b = 0;
    qsizetype e = v.size();
    while (b < e && isBlankByte(v[b]))
        ++b;
    while (e > b && isBlankByte(v[e - 1]))
        --e;
    return v.sliced(b, e - b);
}

bool sameName(QByteArrayView raw, QStringView name)
{
    return QString::fromUtf8(raw).compare(name, Qt::CaseInsensitive) == 0;
}

// Where a key lives in the text, or where it would go.
struct Location {
    bool sectionFound = false;
    // Byte after the line end of the section's last non-blank line (or of its header line).
    qsizetype insertAt = 0;
    bool insertNeedsLineEnd = false; // that line is the last one and has no "\n"
    bool keyFound = false;
    qsizetype keyBegin = 0; // the key name's first byte
    qsizetype keyNameEnd = 0; // after the key name's last byte
    qsizetype lineEnd = 0; // end of the key line's content ("\r" and "\n" excluded)
    qsizetype valueBegin = 0; // the value as written, blanks excluded
    qsizetype valueEnd = 0;
};

Location locate(const QByteArray& text, QStringView section, QStringView key)
{
    Location loc;
    bool inSection = false;
    qsizetype pos = 0;
    const qsizetype size = text.size();
    while (pos < size) {
        qsizetype newline = text.indexOf('\n', pos);
        const bool hasLineEnd = newline >= 0;
        if (!hasLineEnd)
            newline = size;
        qsizetype end = newline;
        if (end > pos && text[end - 1] == '\r')
            --end;
        const qsizetype next = hasLineEnd ? newline + 1 : size;

        qsizetype lead = pos;
        if (pos == 0 && text.startsWith("\xEF\xBB\xBF"))
            lead = 3; // a byte-order mark some editors put first
        while (lead < end && isBlankByte(text[lead]))
            ++lead;
        const QByteArrayView content(text.constData() + lead, end - lead);

        if (!content.isEmpty() && content[0] == '[') {
            if (inSection)
                break; // only the first matching section counts
            qsizetype close = content.indexOf(']');
            if (close < 0)
                close = content.size();
            if (sameName(trimmedView(content.sliced(1, close - 1)), section)) {
                inSection = true;
                loc.sectionFound = true;
                loc.insertAt = next;
                loc.insertNeedsLineEnd = !hasLineEnd;
            }
        } else if (inSection && !content.isEmpty()) {
            loc.insertAt = next;
            loc.insertNeedsLineEnd = !hasLineEnd;
            const qsizetype eq = content.indexOf('=');
            if (content[0] != ';' && eq >= 0) {
                const QByteArrayView rawKey = content.first(eq);
                const QByteArrayView name = trimmedView(rawKey);
                if (sameName(name, key)) {
                    loc.keyFound = true;
                    loc.keyBegin = lead;
                    loc.keyNameEnd = lead + (name.data() - rawKey.data()) + name.size();
                    loc.lineEnd = end;
                    const QByteArrayView rawValue = content.sliced(eq + 1);
                    const QByteArrayView value = trimmedView(rawValue);
                    loc.valueBegin = lead + eq + 1 + (value.data() - rawValue.data());
                    loc.valueEnd = loc.valueBegin + value.size();
                    return loc;
                }
            }
        }
        pos = next;
    }
    return loc;
}

QByteArray encodeValue(const QString& value)
{
    QString v = value;
    v.replace(QLatin1Char('\r'), QLatin1Char(' '));
    v.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Reading drops surrounding blanks and one pair of matching quotes: protect such values.
    const bool needsQuotes = !v.isEmpty()
        && (isBlank(v.front()) || isBlank(v.back())
            || (v.size() >= 2 && v.front() == v.back()
                && (v.front() == QLatin1Char('"') || v.front() == QLatin1Char('\''))));
    if (needsQuotes)
        v = QLatin1Char('"') + v + QLatin1Char('"');
    return v.toUtf8();
}

} // namespace

std::optional<QString> profileValue(const QByteArray& text, QStringView section, QStringView key)
{
    const Location loc = locate(text, section, key);
    if (!loc.keyFound)
        return std::nullopt;
    QByteArrayView value(text.constData() + loc.valueBegin, loc.valueEnd - loc.valueBegin);
    if (value.size() >= 2 && value.front() == value.back() && (value.front() == '"' || value.front() == '\''))
        value = value.sliced(1, value.size() - 2);
    return QString::fromUtf8(value);
}

QByteArray profileWithValue(
    const QByteArray& text, QStringView section, QStringView key, const QString& value)
{
    const Location loc = locate(text, section, key);
    const QByteArray encoded = encodeValue(value);
    QByteArray out;
    if (loc.keyFound) {
        // The key keeps its spelling and indentation; the rest of its line is rewritten.
        out.reserve(text.size() + encoded.size() + 1);
        out.append(text.constData(), loc.keyNameEnd);
        out.append('=');
        out.append(encoded);
        out.append(text.constData() + loc.lineEnd, text.size() - loc.lineEnd);
        return out;
    }
    const QByteArray keyLine = key.toUtf8() + '=' + encoded + '\n';
    if (loc.sectionFound) {
        out.reserve(text.size() + keyLine.size() + 1);
        out.append(text.constData(), loc.insertAt);
        if (loc.insertNeedsLineEnd)
            out.append('\n');
        out.append(keyLine);
        out.append(text.constData() + loc.insertAt, text.size() - loc.insertAt);
        return out;
    }
    out = text;
    if (!out.isEmpty() && !out.endsWith('\n'))
        out.append('\n');
    out.append('[' + section.toUtf8() + "]\n");
    out.append(keyLine);
    return out;
}

// ---- the file ----

namespace {

enum class ReadResult { Read, Missing, Unusable, TooLarge };

// The whole file, when it is a regular file of at most MaxFileSize bytes.
ReadResult readProfileFile(const QString& path, QByteArray& content)
{
    const QFileInfo info(path);
    if (!info.exists())
        return info.isSymLink() ? ReadResult::Unusable : ReadResult::Missing;
    if (!info.isFile())
        return ReadResult::Unusable;
    if (info.size() > TIniFile::MaxFileSize)
        return ReadResult::TooLarge;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return ReadResult::Unusable;
    content = file.read(TIniFile::MaxFileSize + 1); // it may have grown since
    if (file.error() != QFileDevice::NoError)
        return ReadResult::Unusable;
    return content.size() > TIniFile::MaxFileSize ? ReadResult::TooLarge : ReadResult::Read;
}

[[noreturn]] void refuseWrite(const QString& path, const QString& reason = QString())
{
    QString message = QCoreApplication::translate("Errors", "%1 に書き込めません")
                          .arg(QFileInfo(path).absoluteFilePath());
    if (!reason.isEmpty())
        message += QLatin1Char('\n') + reason;
    throw EIniFileException(message);
}

[[noreturn]] void refuseTooLarge(const QString& path)
{
    refuseWrite(path,
        QCoreApplication::translate("Errors", "設定ファイルが %1 MiB を超えています")
            .arg(TIniFile::MaxFileSize >> 20));
}

// The file the write goes to and what it is now (st_nlink 0 when it does not exist yet).
// A symbolic link is written through only when the running user owns both the link and the
// file it names: otherwise a link planted by someone else would let a write by another user
// (root above all) overwrite a file of theirs.
bool writeTarget(const QString& path, QString& target, struct stat& found)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat link { };
    if (::lstat(name.constData(), &link) != 0) {
        target = path; // a new file
        found = {};
        return errno == ENOENT;
    }
    if (!S_ISLNK(link.st_mode)) {
        target = path;
        found = link;
        return S_ISREG(link.st_mode);
    }
    if (::stat(name.constData(), &found) != 0 || !S_ISREG(found.st_mode))
        return false;
    if (link.st_uid != ::geteuid() || found.st_uid != ::geteuid())
        return false;
    target = QFileInfo(path).canonicalFilePath();
    return !target.isEmpty();
}

// Gives the new file the mode and owner of the one it replaces. The owner first: changing
// it clears set-id bits, which the mode then restores.
bool keepModeAndOwner(int fd, const struct stat& old)
{
    struct stat now { };
    if (fd < 0 || ::fstat(fd, &now) != 0)
        return false;
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) && ::fchown(fd, old.st_uid, old.st_gid) != 0)
        return false;
    return ::fchmod(fd, old.st_mode & 07777) == 0;
}

// Writes all of bytes at offset; false at the first failure (a full disk, a size limit), when
// part of them may be written.
bool writeAllAt(int fd, QByteArrayView bytes, off_t offset)
{
    const char* p = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::pwrite(fd, p, size_t(left), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= n;
        offset += n;
    }
    return true;
}

// Rewrites the existing file itself, so that a write that fails leaves it as it was. The part
// beyond the old end goes first and is synced: a full disk or a size limit shows there, and
// the file is cut back to its old length. Then the old part is overwritten, which takes no
// new room where the file system writes in place; should it fail all the same, the old bytes
// are put back. Only for the file that was read (same device and inode, same length), never
// through a link swapped in since.
bool writeInPlace(
    const QString& path, const QByteArray& old, const QByteArray& content, const struct stat& expected)
{
    const int fd
        = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st { };
    const bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == expected.st_dev
        && st.st_ino == expected.st_ino && st.st_size == off_t(old.size());
    const off_t oldSize = off_t(old.size());
    const qsizetype common = qMin(old.size(), content.size());
    bool ok = same;
    if (ok && content.size() > old.size()) {
        ok = writeAllAt(fd, QByteArrayView(content).sliced(common), oldSize) && ::fsync(fd) == 0;
        if (!ok && ::ftruncate(fd, oldSize) == 0)
            ::fsync(fd);
    }
    if (ok) {
        ok = writeAllAt(fd, QByteArrayView(content).first(common), 0)
            && ::ftruncate(fd, off_t(content.size())) == 0 && ::fsync(fd) == 0;
        if (!ok && writeAllAt(fd, QByteArrayView(old), 0) && ::ftruncate(fd, oldSize) == 0)
            ::fsync(fd);
    }
    return ::close(fd) == 0 && ok;
}

// The name of the new file a write makes beside the file named name: "." + name + "." +
// eight lower-case hexadecimal digits.
QByteArray temporaryName(const QByteArray& name, quint32 tag)
{
    return '.' + name + '.' + QByteArray::number(tag, 16).rightJustified(8, '0');
}

bool isTemporaryName(QByteArrayView candidate, const QByteArray& name)
{
    constexpr qsizetype TagLength = 8;
    if (candidate.size() != name.size() + 2 + TagLength || !candidate.startsWith('.')
        || candidate.sliced(1, name.size()) != QByteArrayView(name) || candidate[name.size() + 1] != '.')
        return false;
    for (const char c : candidate.last(TagLength))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

enum class Replaced { Done, Failed, NoNewFile };

// Writes content to a new file beside target and renames it into target's place, so that
// neither a crash nor a write that fails leaves a cut file: on any failure the new file goes
// and target stays as it was. A new file gets the usual mode (0666 less the umask); one that
// replaces a file gets that file's mode and owner. NoNewFile: the folder takes no new file or
// the old owner cannot be kept, and nothing was changed.
Replaced replaceFile(const QString& target, const QByteArray& content, const struct stat& old)
{
    const QFileInfo info(target);
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 16; ++attempt) {
        temporary = QFile::encodeName(info.absolutePath()) + '/'
            + temporaryName(QFile::encodeName(info.fileName()), QRandomGenerator::global()->generate());
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return Replaced::NoNewFile;
    }
    if (fd < 0)
        return Replaced::NoNewFile;
    if (old.st_nlink != 0 && !keepModeAndOwner(fd, old)) {
        ::close(fd);
        ::unlink(temporary.constData());
        return Replaced::NoNewFile;
    }
    bool ok = writeAllAt(fd, QByteArrayView(content), 0) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.constData(), QFile::encodeName(target).constData()) == 0;
    if (!ok)
        ::unlink(temporary.constData());
    return ok ? Replaced::Done : Replaced::Failed;
}

} // namespace

TIniFile::TIniFile(QString fileName)
    : m_fileName(std::move(fileName))
{
}

std::optional<QString> TIniFile::value(const QString& section, const QString& key) const
{
    QByteArray content;
    if (readProfileFile(m_fileName, content) != ReadResult::Read)
        return std::nullopt;
    return profileValue(content, section, key);
}

QString TIniFile::ReadString(const QString& Section, const QString& Ident, const QString& Default) const
{
    std::optional<QString> v = value(Section, Ident);
    if (!v)
        return Default;
    if (v->size() > MaxValueLength) {
        qsizetype keep = MaxValueLength;
        if (v->at(keep - 1).isHighSurrogate())
            --keep; // never split a character
        v->truncate(keep);
    }
    return *v;
}

qint32 TIniFile::ReadInteger(const QString& Section, const QString& Ident, qint32 Default) const
{
    qint32 result = Default;
    if (!iniTextToInt(ReadString(Section, Ident, QString()), result))
        return Default;
    return result;
}

double TIniFile::ReadFloat(const QString& Section, const QString& Ident, double Default) const
{
    double result = Default;
    if (!iniTextToFloat(ReadString(Section, Ident, QString()), localeDecimalPoint(), result))
        return Default;
    return result;
}

bool TIniFile::ValueExists(const QString& Section, const QString& Ident) const
{
    return value(Section, Ident).has_value();
}

void TIniFile::WriteString(const QString& Section, const QString& Ident, const QString& Value)
{
    WriteValues({ { Section, Ident, Value } });
}

void TIniFile::WriteValues(const QList<TIniValue>& Values)
{
    QByteArray old;
    switch (readProfileFile(m_fileName, old)) {
    case ReadResult::Unusable:
        refuseWrite(m_fileName); // its content could not be kept
    case ReadResult::TooLarge:
        refuseTooLarge(m_fileName);
    case ReadResult::Read:
    case ReadResult::Missing:
        break;
    }
    QByteArray updated = old;
    for (const TIniValue& v : Values)
        updated = profileWithValue(updated, v.Section, v.Ident, v.Value);
    if (updated.size() > MaxFileSize)
        refuseTooLarge(m_fileName); // it could not be read back

    const QFileInfo info(m_fileName);
    if (!QDir().mkpath(info.absolutePath()))
        refuseWrite(m_fileName);
    QString target;
    struct stat found { };
    if (!writeTarget(m_fileName, target, found))
        refuseWrite(m_fileName);
    // A file with several names is rewritten in place: replacing it would split it from its
    // other names, each left with the old content.
    if (found.st_nlink <= 1) {
        switch (replaceFile(target, updated, found)) {
        case Replaced::Done:
            return;
        case Replaced::Failed:
            refuseWrite(m_fileName);
        case Replaced::NoNewFile:
            // A folder that takes no new files while the file itself is writable, or a file
            // whose owner only it can keep: write the file in place.
            if (found.st_nlink == 0)
                refuseWrite(m_fileName);
            break;
        }
    }
    if (!writeInPlace(target, old, updated, found))
        refuseWrite(m_fileName);
}

void TIniFile::RemoveStrayTemporaries() const
{
    // Beside the file a write goes to: the one a link of the user's own names.
    QString target;
    struct stat found { };
    if (!writeTarget(m_fileName, target, found))
        target = m_fileName;
    const QFileInfo info(target);
    const QByteArray name = QFile::encodeName(info.fileName());
    DIR* folder = ::opendir(QFile::encodeName(info.absolutePath()).constData());
    if (!folder)
        return;
    const int fd = ::dirfd(folder);
    while (const dirent* entry = ::readdir(folder)) {
        if (!isTemporaryName(QByteArrayView(entry->d_name), name))
            continue;
        struct stat st { };
        if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)
            && st.st_uid == ::geteuid())
            ::unlinkat(fd, entry->d_name, 0);
    }
    ::closedir(folder);
}

void TIniFile::WriteInteger(const QString& Section, const QString& Ident, qint32 Value)
{
    WriteString(Section, Ident, QString::number(Value));
}

void TIniFile::WriteFloat(const QString& Section, const QString& Ident, double Value)
{
    WriteString(Section, Ident, iniFloatToText(Value, localeDecimalPoint()));
}
