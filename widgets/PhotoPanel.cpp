#include "widgets/PhotoPanel.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Wide enough for a camera's model and a lens's name on one line in most cases; longer
// values wrap.
constexpr int kPanelWidth = 280;
constexpr int kOverlayMargin = 12;

} // namespace

TPhotoPanel::TPhotoPanel(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("PhotoPanel1"));
    setFixedWidth(kPanelWidth);
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(8, 8, 8, 8);
    m_grid->setHorizontalSpacing(8);
    m_grid->setVerticalSpacing(4);
    m_grid->setColumnStretch(1, 1);
    m_grid->setRowStretch(64, 1); // the rows at the top
    m_readSignal.wakeEventLoop([this] { takeRead(); });
}

TPhotoPanel::~TPhotoPanel()
{
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_stop = true;
        m_request.reset();
    }
    m_asked.notify_one();
    if (m_reader.joinable())
        m_reader.join();
}

void TPhotoPanel::showFile(const QByteArray& path, const TPhotoRowsOf& rowsOf)
{
    m_rowsOf = rowsOf;
    const quint64 generation = ++m_generation;
    m_reading = true;
    // The rows change once, when the record is read: a step paints the picture, and the
    // panel's texts are laid out and painted after it.
    // Only the latest request matters: one waiting behind a read under way is dropped.
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_request = Request { path, generation };
    }
    m_asked.notify_one();
    if (!m_reader.joinable())
        m_reader = std::thread([this] { readRecords(); });
}

void TPhotoPanel::readRecords()
{
    // A reader of the panel's own yields to the window and the decodes (a nice value on this
    // thread alone); it ends with the panel.
    ::setpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)), 10);
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        m_asked.wait(lock, [this] { return m_stop || m_request; });
        if (m_stop)
            return;
        const Request request = std::move(*m_request);
        m_request.reset();
        lock.unlock();
        TPhotoRecord record = readPhotoRecordFile(request.path);
        lock.lock();
        m_read = Read { request.generation, std::move(record) };
        lock.unlock();
        m_readSignal.notify();
        lock.lock();
    }
}

void TPhotoPanel::takeRead()
{
    std::optional<Read> read;
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        read.swap(m_read);
    }
    if (read)
        recordRead(read->generation, read->record);
}

void TPhotoPanel::clear()
{
    ++m_generation;
    m_reading = false;
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_request.reset();
    }
    setRows({});
}

void TPhotoPanel::recordRead(quint64 generation, const TPhotoRecord& record)
{
    if (generation != m_generation)
        return;
    m_reading = false;
    setRows(m_rowsOf(record));
}

void TPhotoPanel::setRows(const QList<TPhotoRow>& rows)
{
    // The labels are made once and kept: a step changes texts, not widgets.
    while (m_labels.size() < 2 * rows.size()) {
        const int row = int(m_labels.size() / 2);
        auto* caption = new QLabel(this);
        caption->setAlignment(Qt::AlignRight | Qt::AlignTop);
        auto* value = new QLabel(this);
        value->setWordWrap(true);
        value->setTextFormat(Qt::PlainText);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        caption->setTextFormat(Qt::PlainText);
        m_grid->addWidget(caption, row, 0);
        m_grid->addWidget(value, row, 1);
        m_labels.append(caption);
        m_labels.append(value);
    }
    for (qsizetype i = 0; i < m_labels.size() / 2; ++i) {
        QLabel* caption = m_labels[2 * i];
        QLabel* value = m_labels[2 * i + 1];
        const bool used = i < rows.size();
        if (used) {
            caption->setText(rows[i].caption);
            value->setText(rows[i].value);
        }
        caption->setVisible(used);
        value->setVisible(used);
    }
    m_rows = rows;
    if (m_overlay)
        followParent();
    emit rowsChanged();
}

void TPhotoPanel::setOverlay(bool overlay)
{
    if (overlay == m_overlay)
        return;
    m_overlay = overlay;
    if (parentWidget()) {
        if (overlay)
            parentWidget()->installEventFilter(this);
        else
            parentWidget()->removeEventFilter(this);
    }
    setBackgroundRole(overlay ? QPalette::ToolTipBase : QPalette::Window);
    setForegroundRole(overlay ? QPalette::ToolTipText : QPalette::WindowText);
    if (overlay)
        followParent();
}

bool TPhotoPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (m_overlay && watched == parentWidget() && event->type() == QEvent::Resize)
        followParent();
    return false;
}

void TPhotoPanel::followParent()
{
    const QWidget* parent = parentWidget();
    if (!parent)
        return;
    adjustSize();
    const int height = qMin(sizeHint().height(), parent->height() - 2 * kOverlayMargin);
    // At the left: the top right corner is the place text's in full screen.
    setGeometry(kOverlayMargin, kOverlayMargin, width(), qMax(height, 0));
    raise();
}
