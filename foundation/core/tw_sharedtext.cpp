#include "tw_sharedtext.h"

#include <algorithm>

namespace {

// Characters per block: large enough that the allocations do not count, small enough that a
// block kept alive by a few texts wastes little.
constexpr qsizetype blockChars = 32 * 1024;

} // namespace

QString SharedSlice(const QString &Block, QStringView Part)
{
    if (Part.isEmpty())
        return QString();
    QArrayData *block = const_cast<QString &>(Block).data_ptr().d_ptr();
    if (!block)
        return Part.toString();
    block->ref();
    return QString(QString::DataPointer(static_cast<QTypedArrayData<char16_t> *>(block),
                                        const_cast<char16_t *>(reinterpret_cast<const char16_t *>(Part.utf16())), Part.size()));
}

QString TSharedTextWriter::Add(QStringView Text)
{
    if (Text.isEmpty())
        return QString();
    const qsizetype need = Text.size() + 1;
    if (need > blockChars / 8)
        return Text.toString();
    if (m_block.isNull() || m_used + need > m_block.size()) {
        m_block = QString(blockChars, Qt::Uninitialized);
        m_used = 0;
    }
    // The block is shared by the texts handed out before, so writing through data() would copy
    // it; the characters written here belong to no text yet, and no text ever changes a shared
    // buffer in place.
    auto *to = const_cast<QChar *>(m_block.constData()) + m_used;
    std::copy(Text.begin(), Text.end(), to);
    to[Text.size()] = QChar(0);
    m_used += need;
    return SharedSlice(m_block, QStringView(to, Text.size()));
}
