#include "dialogs/VersionUnit.h"

#include "platform/ErrorGuard.h"
#include "platform/Fonts.h"
#include "platform/ProgramIcon.h"

#include <QCoreApplication>
#include <QDir>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QUrl>

QString About::CopyrightLine()
{
    return QCoreApplication::translate("About", "(C) 2026 Vantiro 開発者");
}

QString About::webAddress(const QString& helpDir)
{
    return QUrl::fromLocalFile(QDir(helpDir).absoluteFilePath(HomeTopic)).toString();
}

namespace {

constexpr int kPanelBorder = 2; // the panel's bevel and a pixel of space inside it

QMargins frameOf(const QWidget* window)
{
    const QRect inner = window->geometry();
    const QRect outer = window->frameGeometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
        outer.bottom() - inner.bottom());
}

QFont tahoma(int pixels)
{
    QFont font(installedFace(QStringLiteral("Tahoma")));
    font.setPixelSize(pixels);
    return font;
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, const QRect& place)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(tahoma(16));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setGeometry(place.x(), place.y(), qMax(place.width(), label->sizeHint().width()), place.height());
    return label;
}

} // namespace

TAboutBox::TAboutBox(QWidget* Owner, const TServices& services)
    : TEnterOnReleaseDialog(Owner)
    , m_shell(services.shell)
    , m_address(About::webAddress(services.helpDir))
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QCoreApplication::translate("About", "バージョン情報"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowCloseButtonHint);
    setFont(tahoma(12));
    setFixedSize(298, 213);

    // Outer bevel lowered, inner bevel raised: an etched frame.
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Panel1->setLineWidth(1);
    Panel1->setMidLineWidth(0);
    Panel1->setGeometry(8, 8, 281, 161);

    ProgramIcon = new QLabel(Panel1);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    ProgramIcon->setPixmap(programPixmap());
    ProgramIcon->setScaledContents(true);
    ProgramIcon->setGeometry(8, 8, 65, 57);

    ProductName = makeLabel(Panel1, "ProductName", QStringLiteral("Vantiro"), { 88, 16, 62, 19 });
    Version = makeLabel(Panel1, "Version", QStringLiteral("Version 1.0"), { 88, 40, 81, 19 });
    Copyright = makeLabel(Panel1, "Copyright", About::CopyrightLine(), { 88, 72, 173, 19 });

    // A local address has no blanks to wrap at: let it break after each "/" instead.
    QString shown = m_address;
    shown.replace(QLatin1Char('/'), QStringLiteral("/\u200B"));
    Comments = new QLabel(shown, Panel1);
    Comments->setObjectName(QStringLiteral("Comments"));
    Comments->setTextFormat(Qt::PlainText);
    QFont link = tahoma(16);
    link.setUnderline(true);
    Comments->setFont(link);
    QPalette blue = Comments->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    Comments->setPalette(blue);
    Comments->setWordWrap(true);
    Comments->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Comments->setCursor(Qt::PointingHandCursor);
    // Word-wrapped, the label keeps its width and grows downwards to hold the whole address;
    // the panel, the OK button below it and the box grow by what the panel lacks.
    const int commentsHeight = qMax(19, Comments->heightForWidth(177));
    Comments->setGeometry(88, 104, 177, commentsHeight);
    Comments->installEventFilter(this);
    const int grow = qMax(0, Comments->geometry().bottom() + 1 + kPanelBorder - Panel1->height());
    Panel1->resize(Panel1->width(), Panel1->height() + grow);
    setFixedSize(298, 213 + grow);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setGeometry(111, 180 + grow, 75, 25);
    OKButton->setDefault(true);
    OKButton->installEventFilter(this);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    // Until the window manager has framed the box, its frame is taken to be the owner's.
    m_frame = Owner ? frameOf(Owner->window()) : QMargins();
    centreOnScreen();
}

void TAboutBox::centreOnScreen()
{
    const QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QSize whole = size().grownBy(m_frame);
    const QRect area = screen->geometry();
    // move() places the frame's top-left corner.
    move(area.x() + (area.width() - whole.width()) / 2, area.y() + (area.height() - whole.height()) / 2);
}

void TAboutBox::moveEvent(QMoveEvent* event)
{
    QDialog::moveEvent(event);
    // The window manager tells the frame it put around the box once the box is shown: centre
    // the whole window again with it. A move by the user leaves the frame as it was.
    const QMargins frame = frameOf(this);
    if (isVisible() && frame != m_frame && !frame.isNull()) {
        m_frame = frame;
        centreOnScreen();
    }
}

TAboutBox::~TAboutBox() = default;

void TAboutBox::CommentsClick(QObject*)
{
    // The opener may also fail after it has started, when the box is long closed: that is
    // reported when it ends, with the same message.
    const QString failure = QCoreApplication::translate("About", "%1 を開けません。").arg(m_address);
    const bool started = m_shell && m_shell->openDocument(m_address, [failure](bool opened) {
        if (!opened)
            showException(failure);
    });
    close();
    if (!started)
        throw Exception(failure);
}

bool TAboutBox::eventFilter(QObject* watched, QEvent* event)
{
    // The default button would click on the press of Enter; the box acts on its release.
    if (watched == OKButton && event->type() == QEvent::KeyPress
        && isEnterKey(static_cast<QKeyEvent*>(event))) {
        m_enterDown = true;
        return true;
    }
    if (watched == Comments && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && Comments->rect().contains(mouse->position().toPoint())) {
            guarded([this] { CommentsClick(Comments); });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TAboutBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    if (isEnterKey(event)) {
        m_enterDown = true;
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TAboutBox::enterReleased()
{
    // OK is the default button, wherever the focus is.
    OKButton->click();
}
