#pragma once

#include <QByteArray>
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

// Cuts a process off at random moments within the time an undisturbed run
// takes (and a fifth more), so that over the runs every step of it is the
// one interrupted. The seed and the span go into every failure message.
class RandomKill
{
public:
    explicit RandomKill(qint64 undisturbedMs)
        : m_seed(QRandomGenerator::global()->generate())
        , m_random(m_seed)
        , m_span(qMax<qint64>(undisturbedMs, 50))
    {}

    QByteArray context() const
    {
        return "seed " + QByteArray::number(m_seed) + ", run time " + QByteArray::number(m_span) + " ms";
    }

    // Kills the started process after a random delay; true once it ended.
    bool cutOff(QProcess &p)
    {
        if (!p.waitForStarted())
            return false;
        QTest::qSleep(int(m_random.bounded(quint32(m_span + m_span / 5))));
        p.kill();
        return p.waitForFinished(30000);
    }

private:
    quint32 m_seed;
    QRandomGenerator m_random;
    qint64 m_span;
};
