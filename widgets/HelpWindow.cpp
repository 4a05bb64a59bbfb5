/*
 * Shows the help folder's topics in a window with a contents list beside a text browser, and short
 * texts in pop-ups. The service checks that the topic or text asked for exists, and only then
 * makes or reuses the window or replaces the pop-up. In the window, a choice in the list loads a
 * topic, and a change of the browser's source selects the matching row. Window and pop-up delete
 * themselves on closing, and the service holds them through guarded pointers, which turn null when
 * that happens.
 */
#include "widgets/HelpWindow.h"

#include "platform/Exceptions.h"
#include "platform/ProgramIcon.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTextBrowser>
#include <QUrl>

namespace {

const QString kContentsFile = QStringLiteral("contents.txt");
const QString kPopupsFile = QStringLiteral("popups.txt");
const QString kStartTopic = QStringLiteral("top.html");
constexpr int kPopupMargin = 5;
constexpr int kPopupTextWidth = 320;

// Splits at the line feed alone, so a carriage return stays at the end of a line and the callers
// strip it. A file that cannot be opened gives no lines.
QStringList readLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
}

// Searches only the first 8192 bytes, so a long topic is not read whole for its list entry. The
// lazy match ends at the first closing tag, and simplified() turns line breaks within a title into
// single spaces.
QString topicTitle(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    static const QRegularExpression title(QStringLiteral("<title>(.*?)</title>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = title.match(QString::fromUtf8(file.read(8192)));
    return match.hasMatch() ? match.captured(1).simplified() : QString();
}

// A pop-up of the help: a framed text in the tooltip colours that closes on the next click
// or key, wherever it lands (a click outside closes a Qt::Popup by itself).
class HelpPopup : public QFrame {
public:
    HelpPopup(const QString& text, const QPoint& topCentre)
        : QFrame(nullptr, Qt::Popup | Qt::FramelessWindowHint)
    {
        setObjectName(QStringLiteral("HelpPopup"));
        setAttribute(Qt::WA_DeleteOnClose);
        setFrameStyle(QFrame::Box | QFrame::Plain);
        setBackgroundRole(QPalette::ToolTipBase);
        setForegroundRole(QPalette::ToolTipText);
        setAutoFillBackground(true);

        auto* label = new QLabel(text, this);
        label->setObjectName(QStringLiteral("HelpPopupText"));
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setForegroundRole(QPalette::ToolTipText);
        // The label is as wide as its widest line plus 2 pixels, up to kPopupTextWidth, beyond
        // which it wraps; the height follows from that width. A widest line of 98 gives 100, one
        // of 500 gives 320.
        int width = 0;
        for (const QString& line : text.split(QLatin1Char('\n')))
            width = qMax(width, label->fontMetrics().horizontalAdvance(line) + 2);
        width = qMin(width, kPopupTextWidth);
        label->setFixedSize(width, label->heightForWidth(width));

        auto* layout = new QHBoxLayout(this);
        const int margin = kPopupMargin + frameWidth();
        layout->setContentsMargins(margin, margin, margin, margin);
        layout->addWidget(label);
        adjustSize();

        QRect place(QPoint(topCentre.x() - width / 2 - margin, topCentre.y()), size());
        if (const QScreen* screen = QGuiApplication::screenAt(topCentre)) {
            const QRect area = screen->availableGeometry();
            // QRect::right() is the last pixel inside, hence the + 1. The qMax keeps the bounds in
            // order when the pop-up is wider than the screen: its left edge then stays visible and
            // the right one runs off.
            place.moveLeft(
                qBound(area.left(), place.left(), qMax(area.left(), area.right() + 1 - place.width())));
            place.moveTop(
                qBound(area.top(), place.top(), qMax(area.top(), area.bottom() + 1 - place.height())));
        }
        move(place.topLeft());
    }

protected:
    void mousePressEvent(QMouseEvent*) override { close(); }
    void keyPressEvent(QKeyEvent*) override { close(); }
};

} // namespace

HelpWindow::HelpWindow(const QString& helpDir, const QList<HelpTopic>& topics, QWidget* owner)
    : QWidget(owner, Qt::Window)
    , m_dir(helpDir)
    , m_topics(topics)
{
    setObjectName(QStringLiteral("HelpWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QCoreApplication::translate("Help", "Vantiro ヘルプ"));
    setWindowIcon(programIcon());
    resize(820, 580);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    Contents = new QListWidget(splitter);
    Contents->setObjectName(QStringLiteral("Contents"));
    for (const HelpTopic& topic : m_topics)
        Contents->addItem(topic.title);
    Browser = new QTextBrowser(splitter);
    Browser->setObjectName(QStringLiteral("Browser"));
    Browser->setSearchPaths(QStringList { m_dir });
    // Addresses outside the help folder go to the user's browser.
    Browser->setOpenExternalLinks(true);
    splitter->addWidget(Contents);
    splitter->addWidget(Browser);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes(QList<int> { 220, 600 });

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);

    connect(Contents, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && row < m_topics.size())
            showTopic(m_topics.at(row).file);
    });
    // A link followed in the text changes the source without touching the list, so the selection
    // is brought up to date from here.
    connect(Browser, &QTextBrowser::sourceChanged, this, [this] { selectCurrentTopic(); });
}

// A topic already shown is not loaded again; as no sourceChanged comes then, the selection is set
// by the direct call at the end.
void HelpWindow::showTopic(const QString& file)
{
    const QUrl url = QUrl::fromLocalFile(QDir(m_dir).absoluteFilePath(file));
    if (Browser->source() != url)
        Browser->setSource(url);
    selectCurrentTopic();
}

void HelpWindow::selectCurrentTopic()
{
    const QString shown = QFileInfo(Browser->source().toLocalFile()).fileName();
    // Without the block, setCurrentRow would lead to showTopic, which would load the topic without
    // its anchor and lose the place a link led to.
    const QSignalBlocker block(Contents);
    for (int row = 0; row < m_topics.size(); ++row) {
        if (m_topics.at(row).file == shown) {
            Contents->setCurrentRow(row);
            return;
        }
    }
    Contents->clearSelection();
}

HelpWindowService::HelpWindowService(QString helpDir)
    : m_dir(std::move(helpDir))
{
}

HelpWindowService::~HelpWindowService()
{
    closeAll();
}

QList<HelpTopic> HelpWindowService::contents() const
{
    const QDir dir(m_dir);
    QStringList files;
    const QString listPath = dir.filePath(kContentsFile);
    // An existing list file decides alone, even when it names nothing; the folder is searched only
    // without one.
    if (QFile::exists(listPath)) {
        for (const QString& line : readLines(listPath)) {
            const QString name = line.trimmed();
            if (!name.isEmpty() && !name.startsWith(QLatin1Char('#')))
                files << name;
        }
    } else {
        files = dir.entryList(QStringList { QStringLiteral("*.html") }, QDir::Files, QDir::Name);
        if (files.removeOne(kStartTopic))
            files.prepend(kStartTopic);
    }
    QList<HelpTopic> topics;
    for (const QString& file : files) {
        QString title = topicTitle(dir.filePath(file));
        topics.append(HelpTopic { file, title.isEmpty() ? file : title });
    }
    return topics;
}

// Collects the lines after the header of id and stops at the next header, so the first of two
// equal numbers wins. With the lines [1], a, [2], b, [3], asking for 2 skips a, keeps b and breaks
// at [3]. Blank lines inside a text stay, those around it are trimmed.
QString HelpWindowService::popupText(int id) const
{
    static const QRegularExpression header(QStringLiteral("^\\[(\\d+)\\]\\s*$"));
    int current = -1;
    QStringList text;
    for (QString line : readLines(QDir(m_dir).filePath(kPopupsFile))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.startsWith(QLatin1Char('#')))
            continue;
        const QRegularExpressionMatch match = header.match(line);
        if (match.hasMatch()) {
            if (current == id)
                break;
            current = match.captured(1).toInt();
            text.clear();
        } else if (current == id) {
            text << line;
        }
    }
    return current == id ? text.join(QLatin1Char('\n')).trimmed() : QString();
}

QWidget* HelpWindowService::popup() const
{
    return m_popup;
}

void HelpWindowService::displayToc(QWidget* caller, const QString& topic)
{
    const QString path = QDir(m_dir).absoluteFilePath(topic);
    if (!QFileInfo(path).isFile())
        throw Exception(QCoreApplication::translate("Help", "ヘルプ ファイル %1 が見つかりません。")
                            .arg(QDir::toNativeSeparators(path)));
    // The contents are read only for a new window, and a window that is still open keeps the owner
    // it was made with, whoever calls.
    if (!m_window)
        m_window = new HelpWindow(m_dir, contents(), caller ? caller->window() : nullptr);
    m_window->showTopic(topic);
    if (m_window->isMinimized())
        m_window->showNormal();
    else
        m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void HelpWindowService::displayTextPopup(int id, const QPoint& screenPos)
{
    const QString text = popupText(id);
    if (text.isEmpty()) {
        const QString path = QDir(m_dir).absoluteFilePath(kPopupsFile);
        throw Exception(QCoreApplication::translate("Help", "ヘルプ ファイル %1 に項目 %2 がありません。")
                            .arg(QDir::toNativeSeparators(path))
                            .arg(id));
    }
    if (m_popup)
        m_popup->close();
    m_popup = new HelpPopup(text, screenPos);
    m_popup->show();
}

// Deletes at once instead of closing, so neither window outlives the service. The pointers turn
// null by themselves, so a second call does nothing.
void HelpWindowService::closeAll()
{
    delete m_popup.data();
    delete m_window.data();
}
