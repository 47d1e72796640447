#pragma once

#include <QByteArray>
#include <QList>

#include <zlib.h>

// Small PDFs written by hand that attack a PDF engine: a page tree that contains itself, pages of
// absurd sizes, a stream that inflates a thousandfold, a security handler.
namespace HostilePdf {

// A PDF of the given objects (numbered from 1, object 1 the catalog), with a correct cross-reference
// table, so that the engine reads it as written rather than repairing it.
inline QByteArray assemble(const QList<QByteArray> &objects, const QByteArray &trailerExtra = {})
{
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R " + trailerExtra
        + ">>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

inline QByteArray onePage(const QByteArray &mediaBox, const QByteArray &content = "BT ET")
{
    return assemble({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox " + mediaBox + " /Contents 4 0 R >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream"});
}

inline QByteArray selfContainingPageTree()
{
    return assemble({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [2 0 R 3 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"});
}

// A content stream of `inflated` bytes of drawing operators, deflated.
inline QByteArray inflatingStream(qsizetype inflated)
{
    const QByteArray chunk = QByteArray("0 0 m 1 1 l S\n").repeated(4096);
    z_stream z {};
    deflateInit(&z, Z_BEST_COMPRESSION);
    QByteArray packed;
    char out[65536];
    for (qsizetype done = 0; done < inflated; done += chunk.size()) {
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(chunk.constData()));
        z.avail_in = static_cast<uInt>(chunk.size());
        const int flush = done + chunk.size() >= inflated ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = reinterpret_cast<Bytef *>(out);
            z.avail_out = sizeof out;
            deflate(&z, flush);
            packed.append(out, static_cast<qsizetype>(sizeof out - z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return assemble({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
        "<< /Length " + QByteArray::number(packed.size()) + " /Filter /FlateDecode >>\nstream\n" + packed
            + "\nendstream"});
}

inline QByteArray encrypted()
{
    const QByteArray hash = "<" + QByteArray(64, 'a') + ">";
    return assemble({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
                        "<< /Filter /Standard /V 1 /R 2 /O " + hash + " /U " + hash + " /P -4 >>"},
        "/Encrypt 4 0 R /ID [<0123456789abcdef0123456789abcdef> <0123456789abcdef0123456789abcdef>] ");
}

} // namespace HostilePdf
