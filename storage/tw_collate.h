#pragma once
// The program's one text order: German, letter case ignored; umlauts and accented letters sort
// with their base letters (Apfel < Äpfel < Birne, apfel == Apfel). Every list the user sees sorted
// should order its texts through these functions, so that the order is the same everywhere.
//
// When many texts are compared many times (sorting), compute each text's key once with
// QLMSortKey and compare the keys: the result is the same as QLMCompareText, but much faster.
// The collator is kept per thread, so the functions may be called from any thread.
#include <QCollator>
#include <QCollatorSortKey>
#include <QString>

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

// The collator behind the order (German, case-insensitive), one per thread.
const QCollator &QLMCollator();

// The precomputed key of S.
QCollatorSortKey QLMSortKey(const QString &S);

// < 0 when A sorts before B, 0 when they count as equal, > 0 otherwise.
int QLMCompareText(const QString &A, const QString &B);

// Keys compared: < 0, 0, > 0.
inline int QLMCompareKeys(const QCollatorSortKey &A, const QCollatorSortKey &B)
{
    return A.compare(B);
}

// The collation keys of many texts, their bytes held together: sorting a few hundred thousand
// names then compares the first eight bytes of two keys as one number and reads further only
// on a tie, instead of following one heap object per key. Keys compare in the order of
// QLMCompareText.
class TCollationKeys {
public:
    // Room for the keys of texts 0 .. Count - 1 (made by Makers; each index once).
    explicit TCollationKeys(size_t Count = 0);

    // Makes keys into buffers of its own; one Maker per thread, its buffers handed to the
    // table when it ends.
    class Maker {
    public:
        explicit Maker(TCollationKeys &Keys);
        ~Maker();
        Maker(const Maker &) = delete;
        Maker &operator=(const Maker &) = delete;
        void Make(size_t Index, QStringView Text);

    private:
        TCollationKeys &m_keys;
        std::vector<std::unique_ptr<uint8_t[]>> m_buffers;
        uint8_t *m_at = nullptr;
        size_t m_room = 0;
    };

    size_t Count() const { return m_keys.size(); }
    // The first eight key bytes as a number: a smaller head sorts first.
    uint64_t Head(size_t I) const { return m_heads[I]; }
    int Compare(size_t A, size_t B) const
    {
        if (m_heads[A] != m_heads[B])
            return m_heads[A] < m_heads[B] ? -1 : 1;
        // Equal heads: a key that ended within them is equal to the other; else the rest counts.
        if (endsInHead(m_heads[A]))
            return 0;
        return CompareFrom(A, B, 8);
    }
    bool Less(size_t A, size_t B) const { return Compare(A, B) < 0; }

    // Key bytes 8 * W .. 8 * W + 7 of key I as a number, like Head (which is word 0). Only for
    // a key that does not end before them (no word before W ended it).
    uint64_t Word(size_t I, size_t W) const;
    // Whether the key ends within a word (head) read from it.
    static bool EndsWithin(uint64_t Word) { return endsInHead(Word); }
    // Compares keys A and B from byte Offset on, where both are known to agree before it and
    // neither to end before it.
    int CompareFrom(size_t A, size_t B, size_t Offset) const
    {
        return std::strcmp(reinterpret_cast<const char *>(m_keys[A]) + Offset,
                           reinterpret_cast<const char *>(m_keys[B]) + Offset);
    }

private:
    static bool endsInHead(uint64_t Head)
    {
        return ((Head - 0x0101010101010101ull) & ~Head & 0x8080808080808080ull) != 0;
    }

    std::vector<const uint8_t *> m_keys; // each ends with a zero byte, the only one in it
    std::vector<uint64_t> m_heads;
    std::mutex m_lock;
    std::vector<std::unique_ptr<uint8_t[]>> m_buffers;
};
