#pragma once
// Many short texts in few large allocations.
//
// A list of a million sort keys or field values held as a million QStrings costs a block header,
// an allocation and the allocator's rounding for every text, often more than the text itself.
// Texts written one after another into a shared block and handed out as QStrings that reference
// the block cost only their characters; the block is freed with the last text that uses it.
#include <QString>
#include <QStringView>

// Part (which must lie inside Block's characters and be followed there by a null character, the
// terminator every QString text has) as a QString sharing Block's buffer: one more reference
// instead of a copy. A change to either side detaches it, as with any shared string. An empty part
// gives a null string; a Block without a buffer of its own (raw data) gives a copy.
QString SharedSlice(const QString &Block, QStringView Part);

// Writes texts into blocks of shared characters. One writer belongs to one thread; the texts it
// hands out may be used, copied and freed on any thread.
class TSharedTextWriter {
public:
    // The text as a QString whose characters lie in the writer's current block (a long text gets a
    // buffer of its own).
    QString Add(QStringView Text);

private:
    QString m_block;
    qsizetype m_used = 0;
};
