#pragma once
// Records made from items that can only be read one after the other (the lines of a delimited
// file, the cards of a vCard file), while making a record from its item depends on no other:
// the items are gathered in batches, and the records of one batch are made on the list threads
// while the next batch is read. The records keep the items' order.
#include "adr_lists.h"
#include "adr_record.h"

#include <QList>

#include <functional>
#include <future>
#include <vector>

template <class Item>
class TRecordBatches {
public:
    using TMake = std::function<TAdresse *(const Item &)>;

    TRecordBatches(QList<TAdresse *> &Into, TMake Make, qsizetype BatchSize = 2048)
        : m_into(Into), m_make(std::move(Make)), m_batchSize(BatchSize)
    {
        for (std::vector<Item> &b : m_batches)
            b.resize(size_t(BatchSize));
    }
    ~TRecordBatches()
    {
        if (m_making.valid())
            m_making.wait();
    }
    TRecordBatches(const TRecordBatches &) = delete;
    TRecordBatches &operator=(const TRecordBatches &) = delete;

    // The place of the next item; it counts once Take is called (an item not taken is
    // overwritten by the next one).
    Item &Next() { return m_batches[m_current][size_t(m_filled)]; }
    // Counts the item at Next. True when that filled a batch, whose records are now being made.
    bool Take()
    {
        if (++m_filled < m_batchSize)
            return false;
        startBatch();
        return true;
    }
    // Makes the records of the items taken and not yet made, and waits for all of them.
    void Finish()
    {
        startBatch();
        Wait();
    }
    // Waits for the records being made (before Into is emptied on a cancel, for example).
    void Wait()
    {
        if (m_making.valid())
            m_making.get();
    }

private:
    void startBatch()
    {
        Wait();
        const qsizetype count = m_filled;
        m_filled = 0;
        if (count == 0)
            return;
        const qsizetype at = m_into.size();
        m_into.resize(at + count);
        TAdresse **into = m_into.data() + at;
        const std::vector<Item> *items = &m_batches[m_current];
        m_current = 1 - m_current;
        m_making = std::async(std::launch::async, [this, into, items, count] {
            ForListChunks(size_t(count), 128, [&](size_t From, size_t To) {
                for (size_t i = From; i < To; ++i)
                    into[i] = m_make((*items)[i]);
            });
        });
    }

    QList<TAdresse *> &m_into;
    TMake m_make;
    qsizetype m_batchSize;
    std::vector<Item> m_batches[2];
    int m_current = 0;
    qsizetype m_filled = 0;
    std::future<void> m_making;
};
