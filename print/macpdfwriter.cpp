/*
 * Builds a PDF by hand and writes it to the work file while the pages arrive. The constructor
 * writes the header and catalog and reserves object 2; each AddPage chooses a pixel form, deflates
 * the rows and appends three objects; Finish adds the page tree, cross-reference table and
 * trailer. All of this rests on one running byte count, because a reader finds the objects through
 * the offsets taken from it. Failures are raised as exceptions.
 */
#include "macpdfwriter.h"

#include "print_workfolder.h"
#include "qlm_error.h"

#include <QFileDevice>

#include <zlib.h>

#include <cerrno>
#include <cmath>

namespace {

// Six decimals, cut rather than rounded: a page renders at 10 pixels per mm to exactly its bitmap
// size (renderers round the page size up to whole pixels).
QByteArray num(double v)
{
    // 297 mm are 841.88976378 points. Cut, that gives 841.889763; rounded, it would be 841.889764,
    // slightly more than 2970 pixels, and a renderer would add a row.
    QByteArray s = QByteArray::number(std::floor(v * 1e6) / 1e6, 'f', 6);
    if (s.contains('.')) {
        // The loop stops at the point at the latest, so "612.500000" becomes "612.5" and
        // "600.000000" becomes "600".
        while (s.endsWith('0'))
            s.chop(1);
        if (s.endsWith('.'))
            s.chop(1);
    }
    return s;
}

// Deflates the rows of one page, converted row by row to the chosen form, into one buffer.
class TRowDeflater {
public:
    explicit TRowDeflater(int Level)
    {
        // zlib reads these fields in deflateInit; null selects its own allocator. If the
        // constructor throws, the destructor does not run, so deflateEnd is not called for a
        // stream that was never set up.
        m_zs.zalloc = Z_NULL;
        m_zs.zfree = Z_NULL;
        m_zs.opaque = Z_NULL;
        if (deflateInit(&m_zs, Level) != Z_OK)
            throw Exception(QStringLiteral("Der Speicher fuer die Druckseite konnte nicht reserviert werden."));
    }
    ~TRowDeflater() { deflateEnd(&m_zs); }

    // Feeds one row and gathers the output in Out. The final row, and only that one, must pass
    // Last: it ends the stream and trims Out to the bytes produced. Until then Out has an unused
    // tail.
    void Add(const uchar *Data, int Size, bool Last)
    {
        m_zs.next_in = const_cast<uchar *>(Data);
        m_zs.avail_in = uInt(Size);
        const int flush = Last ? Z_FINISH : Z_NO_FLUSH;
        for (;;) {
            // Keeps at least 64 KB free for each deflate call and grows by half once large, so
            // reallocations stay few. The output pointer is set after this because resizing may
            // move the buffer.
            if (Out.size() - m_used < 65536)
                Out.resize(Out.size() + qMax<qsizetype>(65536, Out.size() / 2));
            m_zs.next_out = reinterpret_cast<Bytef *>(Out.data() + m_used);
            m_zs.avail_out = uInt(Out.size() - m_used);
            const int rc = deflate(&m_zs, flush);
            m_used = Out.size() - m_zs.avail_out;
            if (rc == Z_STREAM_END)
                break;
            // Z_BUF_ERROR only says that this call could make no progress; it does not damage the
            // stream.
            if (rc != Z_OK && rc != Z_BUF_ERROR)
                throw Exception(QStringLiteral("Das Bild der Druckseite konnte nicht erstellt werden."));
            // A middle row is done once its input is taken, even if zlib still holds back output.
            // The last row goes on until Z_STREAM_END, which can take several rounds.
            if (!Last && m_zs.avail_in == 0)
                break;
        }
        if (Last)
            Out.resize(m_used);
    }

    QByteArray Out;

private:
    z_stream m_zs{};
    qsizetype m_used = 0;
};

} // namespace

// One coloured pixel settles the answer and ends the scan, while the two other forms are certain
// only after the last pixel. Alpha is masked off before comparing, and an image without pixels
// counts as BlackWhite.
TPdfImageForm ClassifyPageImage(const QImage &Image)
{
    const QImage img = Image.format() == QImage::Format_RGB32 || Image.format() == QImage::Format_ARGB32
                           ? Image
                           : Image.convertToFormat(QImage::Format_RGB32);
    bool bw = true;
    for (int y = 0; y < img.height(); ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = row[x] & 0xFFFFFF;
            if (p == 0 || p == 0xFFFFFF)
                continue;
            const int r = qRed(p), g = qGreen(p), b = qBlue(p);
            if (r != g || g != b)
                return TPdfImageForm::Rgb;
            bw = false;
        }
    }
    return bw ? TPdfImageForm::BlackWhite : TPdfImageForm::Grey;
}

TMacPDFWriter::TMacPDFWriter(double WidthPoints, double HeightPoints)
    : FPageWidth(WidthPoints), FPageHeight(HeightPoints)
{
    // Written as a negation so that NaN, which fails every comparison, is refused too.
    if (!(WidthPoints > 0) || !(HeightPoints > 0))
        throw Exception(QStringLiteral("Die Papiergroesse ist ungueltig."));
    // A private folder that goes with the writer, and with the program however it ends.
    m_dir = std::make_unique<TPrintWorkFolder>();
    // by name (private): a file in the writer's own 0700 work folder, made by mkdtemp
    m_file.setFileName(m_dir->FilePath(QStringLiteral("Ausdruck.pdf")));
    // The pages show addresses: the file is its owner's alone from its first byte.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw Exception(QStringLiteral("Die PDF-Ausgabe konnte nicht erstellt werden."));
    writeRaw(QByteArrayLiteral("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"));
    // Object 1 is the catalog, object 2 the page tree (written by Finish).
    beginObject();
    writeRaw(QByteArrayLiteral("<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"));
    // Reserving this slot makes the first page object 3 and lets pages name "2 0 R" as their
    // parent before it is written.
    m_offsets.push_back(-1); // the page tree's offset is known only at the end
}

TMacPDFWriter::~TMacPDFWriter()
{
    m_file.close();
}

QString TMacPDFWriter::WorkFolder() const
{
    return m_dir->Path();
}

// All output has to pass through here: m_pos is counted, not asked of the file, and a byte written
// past it would shift the later offsets.
void TMacPDFWriter::writeRaw(const QByteArray &Bytes)
{
    if (m_file.write(Bytes) != Bytes.size())
        throw EOSError(errno, QStringLiteral(" Schreiben der Druckdatei: ") + m_file.fileName());
    m_pos += Bytes.size();
}

// Notes the offset before writing the number, so the table points at the first digit of "3 0 obj".
// The caller adds the body and "endobj".
int TMacPDFWriter::beginObject()
{
    m_offsets.push_back(m_pos);
    const int n = int(m_offsets.size());
    writeRaw(QByteArray::number(n) + " 0 obj\n");
    return n;
}

void TMacPDFWriter::AddPage(const QImage &Bitmap)
{
    if (FFinished)
        throw Exception(QStringLiteral("Das PDF ist bereits abgeschlossen."));
    if (Bitmap.isNull())
        throw Exception(QStringLiteral("Die Druckseite konnte nicht als Bild gelesen werden."));
    // Both formats store a pixel as a 32-bit QRgb, which the casts of the scan lines rely on.
    const QImage img = Bitmap.format() == QImage::Format_RGB32 || Bitmap.format() == QImage::Format_ARGB32
                           ? Bitmap
                           : Bitmap.convertToFormat(QImage::Format_RGB32);
    const TPdfImageForm form = ClassifyPageImage(img);
    const int w = img.width(), h = img.height();

    // The whole page is compressed before its first object is written, since the image dictionary
    // states the length ahead of the data.
    TRowDeflater z(m_level);
    QByteArray row;
    QByteArray colorSpace = "/DeviceGray";
    int bits = 8;
    switch (form) {
    case TPdfImageForm::BlackWhite:
        bits = 1;
        // Rounded up to whole bytes: 2100 pixels need 263 bytes, the last one with four unused
        // bits.
        row.resize((w + 7) / 8);
        break;
    case TPdfImageForm::Grey:
        row.resize(w);
        break;
    case TPdfImageForm::Rgb:
        colorSpace = "/DeviceRGB";
        row.resize(qsizetype(w) * 3);
        break;
    }
    for (int y = 0; y < h; ++y) {
        const QRgb *src = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        uchar *d = reinterpret_cast<uchar *>(row.data());
        if (form == TPdfImageForm::BlackWhite) {
            // 1 is white, 0 black; bits from the left, the row padded to whole bytes.
            std::fill(d, d + row.size(), 0);
            // Pixels are pure black or white here, so the lowest byte alone tells them apart.
            // Pixel 10 sets bit 0x20 of byte 1.
            for (int x = 0; x < w; ++x)
                if (src[x] & 0xFF)
                    d[x >> 3] |= uchar(0x80 >> (x & 7));
        } else if (form == TPdfImageForm::Grey) {
            for (int x = 0; x < w; ++x)
                d[x] = uchar(src[x] & 0xFF);
        } else {
            for (int x = 0; x < w; ++x) {
                d[3 * x] = uchar(qRed(src[x]));
                d[3 * x + 1] = uchar(qGreen(src[x]));
                d[3 * x + 2] = uchar(qBlue(src[x]));
            }
        }
        z.Add(d, int(row.size()), y == h - 1);
    }
    if (h == 0)
        z.Add(nullptr, 0, true);

    // Page, its contents and its image: three objects in a row.
    const int pageObj = beginObject();
    const QByteArray box = num(FPageWidth) + ' ' + num(FPageHeight);
    // The contents and image are named by number before they exist, so the order of the two
    // beginObject calls below must stay. The first page takes objects 3, 4 and 5, the second 6, 7
    // and 8.
    writeRaw("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + box + "] /Resources << /XObject << /Im0 " +
             QByteArray::number(pageObj + 2) + " 0 R >> >> /Contents " + QByteArray::number(pageObj + 1) +
             " 0 R >>\nendobj\n");
    // PDF draws an image into a unit square; the matrix stretches that square to the page size.
    const QByteArray content = "q " + num(FPageWidth) + " 0 0 " + num(FPageHeight) + " 0 0 cm /Im0 Do Q\n";
    beginObject();
    writeRaw("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "endstream\nendobj\n");
    beginObject();
    writeRaw("<< /Type /XObject /Subtype /Image /Width " + QByteArray::number(w) + " /Height " +
             QByteArray::number(h) + " /ColorSpace " + colorSpace + " /BitsPerComponent " +
             QByteArray::number(bits) + " /Filter /FlateDecode /Length " + QByteArray::number(z.Out.size()) +
             " >>\nstream\n");
    writeRaw(z.Out);
    writeRaw(QByteArrayLiteral("\nendstream\nendobj\n"));
    m_pageObjects.push_back(pageObj);
    ++FPageCount;
}

QString TMacPDFWriter::Finish()
{
    if (FFinished)
        return m_file.fileName();
    if (FPageCount < 1)
        throw Exception(QStringLiteral("Es sind keine Druckseiten vorhanden."));
    // Fills the slot reserved by the constructor. The page tree comes last in the file because its
    // count and kids are known only now.
    m_offsets[1] = m_pos;
    QByteArray kids;
    kids.reserve(qsizetype(m_pageObjects.size()) * 8);
    for (int p : m_pageObjects)
        kids += QByteArray::number(p) + " 0 R ";
    writeRaw("2 0 obj\n<< /Type /Pages /Count " + QByteArray::number(FPageCount) + " /Kids [" + kids + "] >>\nendobj\n");
    const qint64 xref = m_pos;
    // The count is one higher than the number of objects because entry 0 heads the free list: two
    // pages make 8 objects and 9 entries. An entry must be exactly 20 bytes, line end included,
    // since readers compute its position.
    QByteArray table = "xref\n0 " + QByteArray::number(qsizetype(m_offsets.size()) + 1) + "\n0000000000 65535 f \n";
    for (qint64 off : m_offsets)
        table += QByteArray::number(off).rightJustified(10, '0') + " 00000 n \n";
    table += "trailer\n<< /Size " + QByteArray::number(qsizetype(m_offsets.size()) + 1) +
             " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    writeRaw(table);
    // Flushed separately because close returns no result, and a failed write of buffered data
    // should still raise.
    if (!m_file.flush())
        throw EOSError(errno, QStringLiteral(" Schreiben der Druckdatei: ") + m_file.fileName());
    m_file.close();
    FFinished = true;
    return m_file.fileName();
}
