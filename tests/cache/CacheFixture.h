#pragma once

// A main window over a small folder of pictures made by the test, with fake memory and a fake
// clock, and helpers that drive the idle pass and the steps directly. The fixture processes no
// events of its own, so a BMP read ahead (whose loading is a synchronized step) stays in the
// loader until a wait serves it: that keeps the loader's timing out of every assertion.

#include "cache/ImageEntry.h"

#include "TestSupport.h"

#include "platform/ErrorGuard.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <set>
#include <vector>

// Fake memory that also counts the memory probes: the queries that refresh the window's
// FMemStatus, apart from the figures a decode asks for itself. With follow() set, the memory
// available is avail less what its function reports, as if the pictures it counts were
// allocated from it: counted on the user-interface thread, while a query from another thread
// (the window's memory watch) takes the count of the last one there.
class ProbeCountingMemory : public FakeMemory {
public:
    const MEMORYSTATUSEX* watched = nullptr;
    int probes = 0;
    void follow(std::function<quint64()> inUse)
    {
        m_inUse = std::move(inUse);
        m_following = true;
    }
    void GlobalMemoryStatusEx(MEMORYSTATUSEX& status) override
    {
        const bool here = QThread::currentThread() == QCoreApplication::instance()->thread();
        if (here && &status == watched)
            ++probes;
        FakeMemory::GlobalMemoryStatusEx(status);
        if (!m_following)
            return;
        if (here)
            m_used = m_inUse();
        const quint64 used = m_used;
        status.ullAvailPhys = used < status.ullAvailPhys ? status.ullAvailPhys - used : 0;
    }

private:
    std::function<quint64()> m_inUse; // written before m_following is set, then only read here
    std::atomic<bool> m_following { false };
    std::atomic<quint64> m_used { 0 };
};

class CacheTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ts.memory = memory;
        ts.services.memory = memory;
        ts.services.watchMemory = memory;
        folder = ts.dir.path() + QStringLiteral("/pictures");
        ASSERT_TRUE(QDir().mkpath(folder));
    }

    void TearDown() override
    {
        if (form)
            form->WaitForLoader();
        form.reset();
    }

    QString path(const QString& name) const { return folder + QLatin1Char('/') + name; }

    // Pictures named "0.bmp" to "<n-1>.bmp", listed in that order; entry i is i + 1 pixels wide.
    void makeBmps(int n)
    {
        for (int i = 0; i < n; ++i)
            writeBmp(path(QStringLiteral("%1.bmp").arg(i)), i + 1, 3);
    }

    void writeFile(const QString& name, const QByteArray& bytes)
    {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    void makeForm()
    {
        form = CreateForm(ts.services);
        memory->watched = &form->FMemStatus;
        form->FTimeDelay = 500;
        form->FMemoryThreshold = 0.25f;
        plentiful();
    }

    // Opens a file of the folder through the guard, as a route would.
    void open(const QString& name)
    {
        if (!form)
            makeForm();
        form->OpenDialog1->FileName = path(name);
        guarded([&] { form->LoadFolder(); });
    }

    int count() const { return int(form->FEntries.size()); }

    std::vector<bool> cached() const
    {
        std::vector<bool> c;
        for (const auto& e : form->FEntries)
            c.push_back(e->Bitmap != nullptr);
        return c;
    }

    // Sets the cache state directly; a newly cached entry gets an empty bitmap.
    void setCached(const std::vector<bool>& want)
    {
        ASSERT_EQ(want.size(), form->FEntries.size());
        for (size_t i = 0; i < want.size(); ++i) {
            auto& bitmap = form->FEntries[i]->Bitmap;
            if (want[i] && !bitmap)
                bitmap = std::make_unique<QImage>();
            else if (!want[i])
                bitmap.reset();
        }
    }

    // The fake memory follows the pictures: total bytes in all, of which free bytes are
    // available less the pixels of every picture the window holds (each entry's bitmap and
    // the picture on screen, each buffer once).
    void memoryFollowsPictures(quint64 total, quint64 free)
    {
        ts.memory->total = total;
        ts.memory->avail = free;
        memory->follow([this] {
            if (!form)
                return quint64(0);
            std::set<const uchar*> buffers;
            quint64 bytes = 0;
            const auto count = [&](const QImage& picture) {
                if (!picture.isNull() && buffers.insert(picture.constBits()).second)
                    bytes += quint64(picture.sizeInBytes());
            };
            for (const auto& e : form->FEntries)
                if (e->Bitmap)
                    count(*e->Bitmap);
            count(form->Image1->Picture());
            return bytes;
        });
    }

    // Free fraction 1/2, 1/8, or exactly the threshold of 1/4.
    void plentiful() { ts.memory->avail = ts.memory->total / 2; }
    void scarce() { ts.memory->avail = ts.memory->total / 8; }
    void atThreshold() { ts.memory->avail = ts.memory->total / 4; }

    void quietTimeOver() { ts.clock->now = form->FLastNavTick + quint32(form->FTimeDelay); }

    bool idlePass()
    {
        bool done = true;
        form->ApplicationEvents1Idle(form.get(), done);
        return done;
    }

    bool forward()
    {
        bool handled = false;
        guarded([&] { form->ScrollBox1MouseWheelDown(form->ScrollBox1, Qt::NoModifier, QPoint(), handled); });
        return handled;
    }

    bool backward()
    {
        bool handled = false;
        guarded([&] { form->ScrollBox1MouseWheelUp(form->ScrollBox1, Qt::NoModifier, QPoint(), handled); });
        return handled;
    }

    std::shared_ptr<ProbeCountingMemory> memory = std::make_shared<ProbeCountingMemory>();
    TestServices ts;
    ErrorRecorder errors;
    QString folder;
    std::unique_ptr<TMainForm> form;
};

inline std::vector<bool> cachedOnly(int n, std::initializer_list<int> indexes)
{
    std::vector<bool> c(size_t(n), false);
    for (int i : indexes)
        c[size_t(i)] = true;
    return c;
}

inline std::vector<bool> cachedRange(int n, int first, int last)
{
    std::vector<bool> c(size_t(n), false);
    for (int i = first; i <= last; ++i)
        c[size_t(i)] = true;
    return c;
}
