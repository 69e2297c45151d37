#pragma once
// The PDF writer of the printouts: every printed page is one lossless image covering the whole page.
//
// The writer streams each page into a work file (mode 0600) in a private folder (mode 0700, a name
// nobody can guess; print_workfolder.h: it goes with the program however it ends), so a printout
// of thousands of pages never sits in memory. Per page it chooses the
// smallest lossless form: 1 bit per pixel when the page holds only black and white, 8-bit grey
// when every pixel is grey, else 8-bit RGB; the pixels are deflated (zlib). The media box is the
// paper size in points as given, to six decimals (A4: 595.27559 x 841.889763).
//
//   TMacPDFWriter w(595.2756, 841.8898);
//   w.AddPage(pageBitmap);            // as often as there are pages
//   QString pdf = w.Finish();         // the finished file; removed with the writer
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QString>

#include <memory>
#include <vector>

class TPrintWorkFolder;

class TMacPDFWriter {
public:
    // Raises "Die Papiergroesse ist ungueltig." for a size <= 0 and "Die native PDF-Ausgabe
    // konnte nicht erstellt werden." when the work file cannot be made.
    TMacPDFWriter(double WidthPoints, double HeightPoints);
    ~TMacPDFWriter();
    TMacPDFWriter(const TMacPDFWriter &) = delete;
    TMacPDFWriter &operator=(const TMacPDFWriter &) = delete;

    // Appends one page showing the bitmap stretched over the whole page. Raises "Das PDF ist
    // bereits abgeschlossen." after Finish.
    void AddPage(const QImage &Bitmap);
    // Writes page tree, cross-reference table and trailer and returns the file's path; a second
    // call returns the same path. Raises "Es sind keine Druckseiten vorhanden." without pages.
    QString Finish();

    int PageCount() const { return FPageCount; }
    bool Finished() const { return FFinished; }
    // The private folder of the work file (also used for the copies a print job makes).
    QString WorkFolder() const;

    // Deflate level of the page images (default 6).
    void SetCompressionLevel(int Level) { m_level = Level; }

private:
    void writeRaw(const QByteArray &Bytes);
    int beginObject();

    std::unique_ptr<TPrintWorkFolder> m_dir;
    QFile m_file;
    double FPageWidth;
    double FPageHeight;
    int FPageCount = 0;
    bool FFinished = false;
    int m_level = 6;
    qint64 m_pos = 0;
    std::vector<qint64> m_offsets; // byte offset of object n at index n - 1
    std::vector<int> m_pageObjects;
};

// The three lossless pixel forms a page can take.
enum class TPdfImageForm { BlackWhite, Grey, Rgb };
// The smallest form that holds every pixel of the image unchanged.
TPdfImageForm ClassifyPageImage(const QImage &Image);
