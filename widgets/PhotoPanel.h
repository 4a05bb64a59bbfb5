#pragma once

// The record panel: a column of captions and values beside the picture (or over it, where
// the picture has the whole screen), filled by view/PhotoPanel.cpp.
//
// The camera's record is read off the user-interface thread, by one reader thread of the
// panel's own at a lowered priority, and only while the panel is shown: showFile asks for the
// record, and the rows of the file and its record replace the shown ones once it is read,
// unless another file was shown meanwhile. The destructor waits for a read under way.
// Requests and records cross between the threads under one standard lock, which the thread
// checker sees, never through Qt's own queues.

#include "codecs/PhotoRecord.h"
#include "platform/Synchronize.h"

#include <QFrame>
#include <QList>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

struct TPhotoRow {
    QString caption;
    QString value;
    bool operator==(const TPhotoRow&) const = default;
};

// The rows that show a file with the record read from it.
using TPhotoRowsOf = std::function<QList<TPhotoRow>(const TPhotoRecord&)>;

class QGridLayout;
class QLabel;

class TPhotoPanel : public QFrame {
    Q_OBJECT
public:
    explicit TPhotoPanel(QWidget* parent = nullptr);
    ~TPhotoPanel() override;

    // Reads the record of a file (path: its bytes as listed) and then shows its rows.
    void showFile(const QByteArray& path, const TPhotoRowsOf& rowsOf);
    // Shows nothing (no file).
    void clear();

    // The rows as shown; whether the record of the file last shown is still to come.
    const QList<TPhotoRow>& rows() const { return m_rows; }
    bool reading() const { return m_reading; }

    // Laid over the picture (true), as a box at its top left, or as a column of the
    // window's layout (false).
    void setOverlay(bool overlay);
    bool overlay() const { return m_overlay; }

signals:
    // The rows changed: a file was shown or its record was read.
    void rowsChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void recordRead(quint64 generation, const TPhotoRecord& record);
    void takeRead();
    void readRecords();
    void setRows(const QList<TPhotoRow>& rows);
    void followParent();

    QGridLayout* m_grid = nullptr;
    QList<QLabel*> m_labels; // caption and value in turn, one pair a row
    QList<TPhotoRow> m_rows;
    TPhotoRowsOf m_rowsOf;
    quint64 m_generation = 0;
    bool m_reading = false;
    bool m_overlay = false;
    // The reader's side: the latest file asked for (one waiting behind a read under way is
    // replaced), the record last read, and the signal that wakes the event loop to take it.
    struct Request {
        QByteArray path;
        quint64 generation = 0;
    };
    struct Read {
        quint64 generation = 0;
        TPhotoRecord record;
    };
    std::mutex m_lock;
    std::condition_variable m_asked;
    std::optional<Request> m_request;
    std::optional<Read> m_read;
    bool m_stop = false;
    WakeSignal m_readSignal;
    std::thread m_reader; // started with the first file
};
