#pragma once
// A file that takes the place of its target only when it is whole and on the disk.
//
// Every byte goes into a temporary file beside the target (beside the file a link names, as a write
// through the link would go there). commit() writes what is still buffered, syncs the file to the
// disk, closes it and renames it over the target; a write, the sync, the close or the rename that
// fails cancels it all: the temporary file is removed and the target stays byte for byte as it was.
// Unlike QSaveFile it never commits after a failed write, never ignores a failed sync, and keeps
// the error number of the first failure, so the message can name it in German.
#include <QByteArray>
#include <QIODevice>
#include <QString>

class TSafeFile : public QIODevice {
public:
    explicit TSafeFile(const QString &FileName);
    ~TSafeFile() override; // cancels a write that was not committed
    TSafeFile(const TSafeFile &) = delete;
    TSafeFile &operator=(const TSafeFile &) = delete;

    // Creates the temporary file (Mode must be WriteOnly). An existing target that its user may not
    // write is refused, as the program never replaces a file it could not write in place. The
    // temporary file gets the target's permission bits and group, or those of a new file.
    bool open(OpenMode Mode = WriteOnly) override;
    // The temporary file's descriptor while it is open (for its mode and group), else -1.
    int handle() const { return m_fd; }
    // Puts the file in place (see above). False with ErrorCode()/ErrorText() when anything failed;
    // the target is then as it was, except after a failed sync of the folder once the rename was
    // done (the new file is in place but the system did not confirm that it is on the disk).
    bool commit();
    // Drops the temporary file; the target stays as it was.
    void cancelWriting();
    // Same as cancelWriting: a write is only ever ended by commit().
    void close() override;

    // The error number of the first failure (0 when none), and its German text.
    int ErrorCode() const { return m_errorCode; }
    QString ErrorText() const;
    // The name given, and the file that is replaced (the target of a link).
    QString fileName() const { return m_fileName; }
    QString FinalFileName() const { return m_finalName; }

protected:
    qint64 readData(char *Data, qint64 MaxSize) override;
    qint64 writeData(const char *Data, qint64 Size) override;

private:
    bool fail(int Code);
    bool flushBuffer();
    void dropTemporary();

    QString m_fileName, m_finalName, m_tempName;
    QByteArray m_buffer;
    int m_fd = -1;
    int m_errorCode = 0;
    qint64 m_unsynced = 0; // bytes written since the last write-back was started
};
