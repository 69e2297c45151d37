#include "tw_collate.h"

#include <QLocale>

#include <unicode/ucol.h>

#include <algorithm>
#include <stdexcept>

const QCollator &QLMCollator()
{
    thread_local const QCollator collator = [] {
        QCollator c(QLocale(QLocale::German, QLocale::Germany));
        c.setCaseSensitivity(Qt::CaseInsensitive);
        c.setNumericMode(false);
        c.setIgnorePunctuation(false);
        return c;
    }();
    return collator;
}

namespace {

// The same order as QLMCollator, for keys written into buffers of our own: ICU, which is what
// QCollator uses here too, with the settings it gives a German, case-insensitive collator
// (secondary strength: case ignored, accents not; normalised input; punctuation counts;
// digits one by one). A test holds both to the same order.
struct TIcuCollator {
    UCollator *c = nullptr;
    TIcuCollator()
    {
        UErrorCode status = U_ZERO_ERROR;
        c = ucol_open("de_DE", &status);
        if (U_FAILURE(status) || !c)
            throw std::runtime_error("ICU collator for de_DE not available");
        auto set = [this](UColAttribute A, UColAttributeValue V) {
            UErrorCode st = U_ZERO_ERROR;
            ucol_setAttribute(c, A, V, &st);
        };
        set(UCOL_NORMALIZATION_MODE, UCOL_ON);
        set(UCOL_STRENGTH, UCOL_SECONDARY);
        set(UCOL_NUMERIC_COLLATION, UCOL_OFF);
        set(UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE);
    }
    ~TIcuCollator() { ucol_close(c); }
    TIcuCollator(const TIcuCollator &) = delete;
    TIcuCollator &operator=(const TIcuCollator &) = delete;
};

const UCollator *icuCollator()
{
    thread_local const TIcuCollator collator;
    return collator.c;
}

constexpr size_t keyBufferSize = size_t(1) << 20;

uint64_t headOf(const uint8_t *Key)
{
    // The bytes after the closing zero count as zero, so a shorter key still sorts first.
    uint64_t head = 0;
    for (int i = 0; i < 8; ++i) {
        head = (head << 8) | Key[i];
        if (Key[i] == 0) {
            head <<= 8 * (7 - i);
            break;
        }
    }
    return head;
}

} // namespace

TCollationKeys::TCollationKeys(size_t Count)
    : m_keys(Count, nullptr), m_heads(Count, 0)
{
}

TCollationKeys::Maker::Maker(TCollationKeys &Keys)
    : m_keys(Keys)
{
}

TCollationKeys::Maker::~Maker()
{
    std::lock_guard<std::mutex> hold(m_keys.m_lock);
    for (auto &b : m_buffers)
        m_keys.m_buffers.push_back(std::move(b));
}

uint64_t TCollationKeys::Word(size_t I, size_t W) const
{
    return headOf(m_keys[I] + 8 * W);
}

void TCollationKeys::Maker::Make(size_t Index, QStringView Text)
{
    const UCollator *c = icuCollator();
    const auto *src = reinterpret_cast<const UChar *>(Text.utf16());
    const int32_t len = int32_t(std::min<qsizetype>(Text.size(), INT32_MAX / 4));
    // The key goes where the buffer has room; one that does not fit starts a new buffer.
    int32_t need = ucol_getSortKey(c, src, len, m_at, int32_t(std::min<size_t>(m_room, INT32_MAX)));
    if (need <= 0)
        throw std::runtime_error("ICU sort key failed");
    if (size_t(need) > m_room) {
        const size_t size = std::max(keyBufferSize, size_t(need));
        m_buffers.push_back(std::unique_ptr<uint8_t[]>(new uint8_t[size]));
        m_at = m_buffers.back().get();
        m_room = size;
        need = ucol_getSortKey(c, src, len, m_at, int32_t(std::min<size_t>(m_room, INT32_MAX)));
    }
    m_keys.m_keys[Index] = m_at;
    m_keys.m_heads[Index] = headOf(m_at);
    m_at += size_t(need);
    m_room -= size_t(need);
}

QCollatorSortKey QLMSortKey(const QString &S)
{
    return QLMCollator().sortKey(S);
}

int QLMCompareText(const QString &A, const QString &B)
{
    return QLMCollator().compare(A, B);
}
