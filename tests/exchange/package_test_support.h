#pragma once
// Reading zip packages (word-processor templates and filled letters) in the letter tests.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <zip.h>

namespace exchtest {

// One entry of a package: name, compression method, content.
struct PackageEntry {
    QByteArray name;
    int method;
    QByteArray data;
};

// The entries of a package in archive order; empty when it cannot be opened.
inline QList<PackageEntry> ReadPackage(const QString &Path)
{
    QList<PackageEntry> r;
    int err = 0;
    zip_t *z = zip_open(QFile::encodeName(Path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
    if (!z)
        return r;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(z, zip_uint64_t(i), 0, &st);
        QByteArray data(qsizetype(st.size), '\0');
        zip_file_t *f = zip_fopen_index(z, zip_uint64_t(i), 0);
        zip_fread(f, data.data(), st.size);
        zip_fclose(f);
        r.append({QByteArray(st.name), int(st.comp_method), data});
    }
    zip_discard(z);
    return r;
}

} // namespace exchtest
