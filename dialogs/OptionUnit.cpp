#include "dialogs/OptionUnit.h"

#include "platform/ErrorGuard.h"
#include "platform/Fonts.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QShortcut>
#include <QSlider>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWhatsThis>
#include <cmath>

namespace OptionConversion {

int thresholdToPosition(float threshold)
{
    // Nearest, not truncated: 0.29f is 0.28999999 and must open at 29, or every use of the
    // dialog would lower the stored threshold by one percent.
    const double scaled = std::round(double(threshold) * 100.0);
    if (!(scaled >= 0.0))
        return 0;
    return scaled > 100.0 ? 100 : int(scaled);
}

float positionToThreshold(int position)
{
    // The division is done in double and rounded once; position * 0.01f in single precision
    // would round twice and turn 20 into 0.19999999 instead of the 0.2 it came from.
    return float(position / 100.0);
}

int intervalToPosition(quint32 milliseconds)
{
    return int(qBound<quint32>(1, milliseconds / 1000, 120));
}

quint32 positionToInterval(int position)
{
    return quint32(position) * 1000u;
}

int delayToPosition(qint32 milliseconds)
{
    return qBound<qint32>(0, milliseconds, 2000);
}

QString percentText(int position)
{
    return QString::number(position) + QLatin1Char('%');
}

} // namespace OptionConversion

namespace {

const QString kDialogFont = QStringLiteral("ＭＳ Ｐゴシック");
// The track bar's page size where the layout names none: a press beside the thumb, Page Up and
// Page Down move it by this many positions.
constexpr int kTrackBarPageSize = 2;

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, const QRect& place)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Labels size themselves to their text, as the designed widths did for the designed font.
    label->setGeometry(place.x(), place.y(), qMax(place.width(), label->sizeHint().width()), place.height());
    return label;
}

// Moves control right of label, a few pixels clear of it, when the label has grown under it.
void keepClearOf(const QLabel& label, QWidget& control)
{
    constexpr int gap = 6;
    const int left = label.geometry().right() + 1 + gap;
    if (control.x() < left)
        control.move(left, control.y());
}

// Pixels that text needs in a label: its advance in the label's font, and the label's margins.
int textWidth(const QLabel& label, const QString& text)
{
    const QMargins margins = label.contentsMargins();
    return QFontMetrics(label.font()).horizontalAdvance(text) + margins.left() + margins.right()
        + 2 * label.margin();
}

// The track bar. A press anywhere in its band that misses the thumb pages the thumb towards the
// press, as a press on the groove does: the style draws the groove as a thin line in the band,
// and only that line would take the press.
class TrackBar : public QSlider {
public:
    explicit TrackBar(QWidget* parent)
        : QSlider(Qt::Horizontal, parent)
    {
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        QStyleOptionSlider option;
        initStyleOption(&option);
        const QRect groove
            = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
        const QPoint at = event->position().toPoint();
        if (event->button() != Qt::LeftButton || groove.contains(at)) {
            QSlider::mousePressEvent(event);
            return;
        }
        // The same press, moved onto the groove's middle line in its own column.
        QMouseEvent onGroove(event->type(), QPointF(at.x(), groove.center().y()), event->scenePosition(),
            event->globalPosition(), event->button(), event->buttons(), event->modifiers());
        QSlider::mousePressEvent(&onGroove);
        event->setAccepted(onGroove.isAccepted());
    }
};

// A spin box over the rectangles of an edit and its up-down; its text field takes the edit's name.
QSpinBox* makeUpDown(QWidget* parent, const char* upDownName, const char* editName, const QRect& edit,
    int upDownWidth, int minimum, int maximum, int step, QLineEdit*& editOut)
{
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QString::fromLatin1(upDownName));
    spin->setGeometry(edit.x(), edit.y(), edit.width() + upDownWidth, edit.height());
    spin->setRange(minimum, maximum);
    spin->setSingleStep(step);
    spin->setWrapping(false);
    spin->setValue(minimum);
    editOut = spin->findChild<QLineEdit*>();
    editOut->setObjectName(QString::fromLatin1(editName));
    return spin;
}

// Executables have no extension here: the browse lists the files the user may run, and
// every folder. (The file-system model's own permission filter shows nothing at all.)
class ExecutableFilter : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override
    {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (!files)
            return true;
        const QFileInfo info = files->fileInfo(files->index(row, 0, parent));
        return info.isDir() || info.isExecutable();
    }
};

} // namespace

void configureExecutableDialog(QFileDialog& dialog, const QString& fileName)
{
    // Qt's own dialog: only it takes the filter model below.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters(QStringList { QCoreApplication::translate("Options", "実行ファイル (*)") });
    dialog.setProxyModel(new ExecutableFilter(&dialog));
    if (fileName.isEmpty())
        return;
    QString path = fileName;
    if (!QFileInfo(path).isAbsolute()) {
        const QString found = QStandardPaths::findExecutable(path);
        if (!found.isEmpty())
            path = found;
    }
    const QFileInfo info(path);
    dialog.setDirectory(info.absolutePath());
    dialog.selectFile(info.fileName());
}

TOptionForm::TOptionForm(QWidget* Owner, const TServices& services)
    : TEnterOnReleaseDialog(Owner)
    , m_help(services.help)
{
    setObjectName(QStringLiteral("OptionForm"));
    setWindowTitle(QCoreApplication::translate("Options", "オプションの設定"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint);
    QFont dialogFont(installedFace(kDialogFont));
    dialogFont.setPixelSize(12);
    setFont(dialogFont);
    setFixedSize(524, 263);

    // Created in tab order, so the focus chain is the designed one.
    ExtExeEdit = new QLineEdit(this);
    ExtExeEdit->setObjectName(QStringLiteral("ExtExeEdit"));
    ExtExeEdit->setGeometry(8, 24, 481, 20);

    ExtExeBtn = new QPushButton(QStringLiteral("..."), this);
    ExtExeBtn->setObjectName(QStringLiteral("ExtExeBtn"));
    ExtExeBtn->setGeometry(488, 24, 33, 20);
    ExtExeBtn->setAutoDefault(false);

    ExtExeOpenDialog = new TOpenDialog(this);
    ExtExeOpenDialog->setObjectName(QStringLiteral("ExtExeOpenDialog"));
    ExtExeOpenDialog->Filter = QCoreApplication::translate("Options", "実行ファイル|*");
    if (services.runOpenDialog) {
        ExtExeOpenDialog->executeOverride = services.runOpenDialog;
    } else {
        ExtExeOpenDialog->executeOverride = [this](QString& fileName) {
            QFileDialog dialog(this);
            configureExecutableDialog(dialog, fileName);
            if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
                return false;
            fileName = dialog.selectedFiles().constFirst();
            return true;
        };
    }

    Label1 = makeLabel(this, "Label1", QCoreApplication::translate("Options", "外部アプリケーションのパス"),
        { 8, 8, 142, 12 });

    MemoryTrackBar = new TrackBar(this);
    MemoryTrackBar->setObjectName(QStringLiteral("MemoryTrackBar"));
    MemoryTrackBar->setGeometry(0, 120, 497, 25);
    MemoryTrackBar->setRange(0, 100);
    MemoryTrackBar->setTickPosition(QSlider::TicksBelow);
    MemoryTrackBar->setTickInterval(10);
    MemoryTrackBar->setValue(0);
    MemoryTrackBar->setPageStep(kTrackBarPageSize);

    Label2 = makeLabel(
        this, "Label2", QCoreApplication::translate("Options", "物理メモリが残り"), { 8, 96, 86, 12 });
    Label3 = makeLabel(this, "Label3", QCoreApplication::translate("Options", "になるまでファイルを読み込む"),
        { 184, 96, 153, 12 });

    MemoryLabel = new QLabel(QStringLiteral("XXX%"), this);
    MemoryLabel->setObjectName(QStringLiteral("MemoryLabel"));
    MemoryLabel->setGeometry(104, 89, 62, 27);
    MemoryLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
    QFont bigFont(installedFace(kDialogFont));
    bigFont.setPixelSize(27);
    MemoryLabel->setFont(bigFont);
    // Wide enough for its longest text, "100%", in the font it has here. It keeps its left
    // edge after Label2; Label3 moves on by what it grew, keeping the designed gap, so the
    // three still read as one sentence.
    const int designedRight = MemoryLabel->geometry().right();
    const int labelWidth
        = qMax(MemoryLabel->width(), textWidth(*MemoryLabel, OptionConversion::percentText(100)));
    MemoryLabel->resize(labelWidth, qMax(MemoryLabel->height(), QFontMetrics(bigFont).height()));
    Label3->move(Label3->x() + MemoryLabel->geometry().right() - designedRight, Label3->y());

    GroupBox1 = new QGroupBox(QCoreApplication::translate("Options", "高度な設定"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(8, 152, 481, 57);

    Label5 = makeLabel(GroupBox1, "Label5",
        QCoreApplication::translate("Options", "表示後、別ファイルを読み込むまでの遅延 （ミリ秒）"),
        { 56, 24, 258, 12 });
    DelayUpDown
        = makeUpDown(GroupBox1, "DelayUpDown", "DelayEdit", { 344, 20, 65, 20 }, 15, 0, 2000, 50, DelayEdit);

    Label6 = makeLabel(this, "Label6", QCoreApplication::translate("Options", "スライドショーの間隔 （秒）"),
        { 8, 56, 134, 12 });
    SlideShowUpDown = makeUpDown(
        this, "SlideShowUpDown", "SlideShowEdit", { 152, 52, 57, 20 }, 15, 1, 120, 1, SlideShowEdit);
    // A caption wider than designed pushes its box to the right rather than running under it.
    keepClearOf(*Label5, *DelayUpDown);
    keepClearOf(*Label6, *SlideShowUpDown);

    SetBtn = new QPushButton(QCoreApplication::translate("Options", "設定"), this);
    SetBtn->setObjectName(QStringLiteral("SetBtn"));
    SetBtn->setGeometry(408, 224, 105, 33);
    SetBtn->setAutoDefault(false);

    setTabOrder(ExtExeEdit, ExtExeBtn);
    setTabOrder(ExtExeBtn, MemoryTrackBar);
    setTabOrder(MemoryTrackBar, DelayUpDown);
    setTabOrder(DelayUpDown, SlideShowUpDown);
    setTabOrder(SlideShowUpDown, SetBtn);

    connect(MemoryTrackBar, &QSlider::valueChanged, this,
        [this] { guarded([this] { MemoryTrackBarChange(MemoryTrackBar); }); });
    connect(
        ExtExeBtn, &QPushButton::clicked, this, [this] { guarded([this] { ExtExeBtnClick(ExtExeBtn); }); });
    // mrOk is 1, which is QDialog::Accepted.
    connect(SetBtn, &QPushButton::clicked, this, &QDialog::accept);

    // F1 asks for the focused control's help; Shift+F1 enters what's-this mode, where a click
    // on a control asks for its help (event() below), as the title bar's help button does.
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(help, &QShortcut::activated, this,
        [this] { guarded([this] { requestHelp(focusWidget(), QCursor::pos()); }); });
    auto* whatsThis = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F1), this);
    connect(whatsThis, &QShortcut::activated, this, [] { QWhatsThis::enterWhatsThisMode(); });
}

TOptionForm::~TOptionForm() = default;

void TOptionForm::MemoryTrackBarChange(QObject*)
{
    MemoryLabel->setText(OptionConversion::percentText(MemoryTrackBar->value()));
}

void TOptionForm::ExtExeBtnClick(QObject*)
{
    // The browse starts from the open dialog's own file name, not from the typed text.
    if (ExtExeOpenDialog->Execute(this))
        ExtExeEdit->setText(ExtExeOpenDialog->FileName);
}

int TOptionForm::helpPopupId(const QWidget* control) const
{
    for (const QWidget* w = control; w && w != this; w = w->parentWidget()) {
        if (w == ExtExeEdit || w == ExtExeBtn)
            return 1000;
        if (w == SlideShowEdit || w == SlideShowUpDown)
            return 1001;
        if (w == MemoryTrackBar)
            return 1002;
        if (w == DelayEdit || w == DelayUpDown)
            return 1003;
        if (w == SetBtn)
            return 1004;
        if (w->isWindow())
            break;
    }
    return 0;
}

void TOptionForm::requestHelp(const QWidget* control, const QPoint& screenPos)
{
    FHelpPopup.pt = screenPos;
    const int id = helpPopupId(control);
    if (id == 0 || !m_help)
        return;
    FHelpPopup.idString = id;
    m_help->displayTextPopup(id, screenPos);
}

bool TOptionForm::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::QueryWhatsThis: {
        // Only controls with a pop-up take the what's-this cursor.
        auto* help = static_cast<QHelpEvent*>(event);
        event->setAccepted(helpPopupId(childAt(help->pos())) != 0);
        return true;
    }
    case QEvent::WhatsThis: {
        // The request went up from the widget under the mouse, which took no text of its own.
        auto* help = static_cast<QHelpEvent*>(event);
        const QWidget* target = childAt(help->pos());
        if (helpPopupId(target) == 0) {
            event->ignore();
            return true;
        }
        event->accept();
        QWhatsThis::leaveWhatsThisMode();
        const QPoint where = help->globalPos();
        guarded([&] { requestHelp(target, where); });
        return true;
    }
    case QEvent::EnterWhatsThisMode:
        QWhatsThis::enterWhatsThisMode();
        return true;
    default:
        return QDialog::event(event);
    }
}

void TOptionForm::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        m_enterDown = true;
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void TOptionForm::enterReleased()
{
    if (auto* button = qobject_cast<QPushButton*>(focusWidget()))
        button->click();
}
