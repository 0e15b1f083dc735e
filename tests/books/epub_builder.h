/*
 * Collects named entries in memory and writes them out as one ZIP archive, with static helpers
 * that make the package, NCX and XHTML texts of a book. The adding calls chain and only append to
 * the list of entries; no file is touched until writeTo, which leaves the list as it is. The text
 * helpers insert their arguments as given, so a caller must escape whatever is special in XML.
 */
#pragma once

// Builds small EPUB files for tests and benchmarks: any entries, in the order added, written with
// libzip. Header-only so that the benchmarks can use it without the test support library.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <zip.h>

#include <stdexcept>
#include <utility>
#include <vector>

namespace kestrine::test {

class EpubBuilder final {
public:
    EpubBuilder& add(const QString& name, QByteArray data, bool compress = true)
    {
        // A name added twice is not noticed here: libzip refuses the second one in writeTo, which
        // then throws.
        _entries.push_back({ name, std::move(data), compress });
        return *this;
    }
    EpubBuilder& addText(const QString& name, const QString& text) { return add(name, text.toUtf8()); }

    // "mimetype" stored first, then "META-INF/container.xml" naming `opfPath`.
    EpubBuilder& withContainer(const QString& opfPath)
    {
        // EPUB wants this entry first and uncompressed, so withContainer has to come before any
        // other add.
        add(QStringLiteral("mimetype"), "application/epub+zip", false);
        return addText(QStringLiteral("META-INF/container.xml"),
            QStringLiteral("<?xml version=\"1.0\"?><container version=\"1.0\" "
                           "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles>"
                           "<rootfile full-path=\"%1\" media-type=\"application/oebps-package+xml\"/>"
                           "</rootfiles></container>")
                .arg(opfPath));
    }

    void writeTo(const QString& path) const
    {
        int error = 0;
        zip_t* zip = zip_open(path.toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        if (!zip) {
            throw std::runtime_error("cannot create zip");
        }
        for (const Entry& entry : _entries) {
            // The last argument 0 leaves the bytes owned by the entry. libzip reads them only in
            // zip_close, so _entries must stay unchanged until then.
            zip_source_t* source = zip_source_buffer(zip, entry.data.constData(), zip_uint64_t(entry.data.size()), 0);
            const zip_int64_t index = zip_file_add(zip, entry.name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
            if (index < 0) {
                // Only a successful zip_file_add takes over the source; after a failure it is
                // still ours to free.
                zip_source_free(source);
                zip_discard(zip);
                throw std::runtime_error("cannot add entry");
            }
            zip_set_file_compression(zip, zip_uint64_t(index), entry.compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
        }
        // The entries are compressed and the file is written here. A failed zip_close leaves the
        // handle open, so it still has to be discarded.
        if (zip_close(zip) != 0) {
            zip_discard(zip);
            throw std::runtime_error("cannot write zip");
        }
    }

    // A package document. `manifest` holds whole <item .../> tags, `spine` the idrefs in order.
    static QString opf(const QString& metadata, const QStringList& manifest, const QStringList& spine,
        const QString& spineAttributes = QString())
    {
        QString items;
        for (const QString& item : manifest) {
            items += item;
        }
        QString refs;
        for (const QString& id : spine) {
            refs += QStringLiteral("<itemref idref=\"%1\"/>").arg(id);
        }
        // One arg call with four values fills the places in a single pass, so a "%2" inside the
        // metadata stays as it is. spineAttributes needs a leading space, as it follows "<spine"
        // directly.
        return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><package version=\"2.0\" "
                              "xmlns=\"http://www.idpf.org/2007/opf\"><metadata "
                              "xmlns:dc=\"http://purl.org/dc/elements/1.1/\">%1</metadata><manifest>%2</manifest>"
                              "<spine%3>%4</spine></package>")
            .arg(metadata, items, spineAttributes, refs);
    }

    static QString item(const QString& id, const QString& href,
        const QString& mediaType = QStringLiteral("application/xhtml+xml"), const QString& extra = QString())
    {
        return QStringLiteral("<item id=\"%1\" href=\"%2\" media-type=\"%3\"%4/>").arg(id, href, mediaType, extra);
    }

    // An NCX whose navPoints are (label, src) pairs in order.
    static QString ncx(const std::vector<std::pair<QString, QString>>& points)
    {
        QString nav;
        int order = 0;
        for (const auto& [label, src] : points) {
            // The number goes in first and fills both places of %1, giving id "p1" and playOrder
            // "1" for the first point; label and src then fill %2 and %3 together.
            nav += QStringLiteral("<navPoint id=\"p%1\" playOrder=\"%1\"><navLabel><text>%2</text></navLabel>"
                                  "<content src=\"%3\"/></navPoint>")
                       .arg(++order)
                       .arg(label, src);
        }
        return QStringLiteral("<?xml version=\"1.0\"?><ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" "
                              "version=\"2005-1\"><navMap>%1</navMap></ncx>")
            .arg(nav);
    }

    static QString xhtml(const QString& title, const QString& body)
    {
        // A null title leaves the title element out; an empty one that is not null gives an empty
        // element.
        return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><html xmlns=\"http://www.w3.org/1999/xhtml\">"
                              "<head>%1</head><body>%2</body></html>")
            .arg(title.isNull() ? QString() : QStringLiteral("<title>%1</title>").arg(title), body);
    }

private:
    struct Entry {
        QString name;
        QByteArray data;
        bool compress;
    };
    std::vector<Entry> _entries;
};

} // namespace kestrine::test
