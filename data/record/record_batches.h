#pragma once
// Records made from items that can only be read one after the other (the lines of a delimited
// file, the cards of a vCard file), while making a record from its item depends on no other:
// the items are gathered in batches, and the records of one batch are made on the list threads
// while the next batch is read. The records keep the items' order.
// An item may also stand for several records (a stretch of a file's text holding whole lines):
// Take says how many, and the maker fills that many places.
#include "adr_lists.h"
#include "adr_record.h"
#include "tw_workererror.h"

#include <QList>

#include <atomic>
#include <functional>
#include <future>
#include <vector>

template <class Item>
class TRecordBatches {
public:
    using TMake = std::function<TAdresse *(const Item &)>;
    // Makes the Count records of Item into Out[0 .. Count); false when it could not make them all
    // (the places it left are null).
    using TMakeMany = std::function<bool(const Item &, TAdresse **Out, qsizetype Count)>;

    TRecordBatches(QList<TAdresse *> &Into, TMake Make, qsizetype BatchSize = 2048)
        : TRecordBatches(
              Into,
              [Make = std::move(Make)](const Item &I, TAdresse **Out, qsizetype) {
                  *Out = Make(I);
                  return true;
              },
              BatchSize, 128)
    {
    }
    // Grain: how many items a list thread takes at a time.
    TRecordBatches(QList<TAdresse *> &Into, TMakeMany Make, qsizetype BatchSize, size_t Grain)
        : m_into(Into), m_make(std::move(Make)), m_batchSize(BatchSize), m_grain(Grain)
    {
        for (int b = 0; b < 2; ++b) {
            m_batches[b].resize(size_t(BatchSize));
            m_counts[b].resize(size_t(BatchSize));
            m_at[b].resize(size_t(BatchSize));
        }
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
    // Counts the item at Next, which stands for Records records. True when that filled a batch,
    // whose records are now being made.
    bool Take(qsizetype Records = 1)
    {
        m_counts[m_current][size_t(m_filled)] = Records;
        if (++m_filled < m_batchSize)
            return false;
        startBatch();
        return true;
    }
    // Makes the records of the items taken and not yet made, and waits for all of them. False
    // when a maker could not make all its records.
    bool Finish()
    {
        startBatch();
        Wait();
        return !m_failed.load();
    }
    // Waits for the records being made (before Into is emptied on a cancel, for example).
    void Wait()
    {
        if (!m_making.valid())
            return;
        try {
            m_making.get();
        } catch (...) {
            // Made on another thread: raised here as the program's own error.
            RaiseAsProgramError(std::current_exception());
        }
    }

private:
    void startBatch()
    {
        Wait();
        const qsizetype count = m_filled;
        m_filled = 0;
        if (count == 0)
            return;
        std::vector<qsizetype> &at = m_at[m_current];
        qsizetype records = 0;
        for (qsizetype i = 0; i < count; ++i) {
            at[size_t(i)] = records;
            records += m_counts[m_current][size_t(i)];
        }
        const qsizetype first = m_into.size();
        m_into.resize(first + records);
        TAdresse **into = m_into.data() + first;
        const std::vector<Item> *items = &m_batches[m_current];
        const std::vector<qsizetype> *counts = &m_counts[m_current];
        const std::vector<qsizetype> *places = &at;
        m_current = 1 - m_current;
        m_making = std::async(std::launch::async, [this, into, items, counts, places, count] {
            ForListChunks(size_t(count), m_grain, [&](size_t From, size_t To) {
                for (size_t i = From; i < To; ++i)
                    if (!m_make((*items)[i], into + (*places)[i], (*counts)[i]))
                        m_failed = true;
            });
        });
    }

    QList<TAdresse *> &m_into;
    TMakeMany m_make;
    qsizetype m_batchSize;
    size_t m_grain;
    std::vector<Item> m_batches[2];
    std::vector<qsizetype> m_counts[2], m_at[2];
    int m_current = 0;
    qsizetype m_filled = 0;
    std::atomic<bool> m_failed{false};
    std::future<void> m_making;
};
