#pragma once
// The document text of a word-processor package the journeys find on disk.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <zip.h>

namespace journey {

// The content of Entry ("content.xml") of the package at Path, empty when it cannot be read;
// FirstName (when given) receives the name of the package's first entry.
inline QByteArray PackageEntryText(const QString &Path, const char *Entry, QByteArray *FirstName = nullptr)
{
    int err = 0;
    zip_t *z = zip_open(QFile::encodeName(Path).constData(), ZIP_RDONLY, &err);
    if (!z)
        return {};
    if (FirstName)
        *FirstName = zip_get_name(z, 0, 0);
    zip_stat_t st;
    QByteArray data;
    if (zip_stat(z, Entry, 0, &st) == 0) {
        data.resize(qsizetype(st.size));
        zip_file_t *f = zip_fopen(z, Entry, 0);
        zip_fread(f, data.data(), st.size);
        zip_fclose(f);
    }
    zip_discard(z);
    return data;
}

} // namespace journey
