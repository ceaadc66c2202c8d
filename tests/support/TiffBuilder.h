#pragma once

#include <memory>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace lanternfold::test {

// Writes big-endian TIFF structures by hand: EXIF blocks (with maker notes and an IFD1
// thumbnail) and small DNG files, with exactly the tags a test asks for.
class TiffBuilder {
public:
    enum Type : quint16 { byte = 1, ascii = 2, shortType = 3, longType = 4, rational = 5,
                          undefined = 7, srational = 10 };

    // One image file directory. Pointer tags (sub-IFDs) and offset tags (strips, thumbnails)
    // are resolved when the whole structure is laid out.
    class Ifd {
    public:
        void add(quint16 tag, Type type, quint32 count, QByteArray bigEndianValue);
        void addAscii(quint16 tag, const QByteArray& text);
        void addShorts(quint16 tag, const std::vector<quint16>& values);
        void addLongs(quint16 tag, const std::vector<quint32>& values);
        void addSRationals(quint16 tag, const std::vector<double>& values);
        void addRationals(quint16 tag, const std::vector<double>& values);
        void addUndefined(quint16 tag, const QByteArray& bytes);
        // A LONG tag whose value is the offset of a sub-IFD owned by this one.
        Ifd& addSubIfd(quint16 tag);
        // A LONG tag whose value is the offset of `blob`, which is stored after this IFD.
        void addOffsetOf(quint16 tag, QByteArray blob);
        // The IFD chained after this one (IFD1 after IFD0).
        Ifd& next();

    private:
        friend class TiffBuilder;
        struct Entry {
            quint16 tag;
            Type type;
            quint32 count;
            QByteArray value;
            Ifd* child = nullptr;   // pointer tag
            bool isBlob = false;    // offset tag; value holds the blob
            quint32 dataOffset = 0;
        };
        std::vector<Entry> entries_;
        std::vector<std::unique_ptr<Ifd>> children_;
        std::unique_ptr<Ifd> next_;
        quint32 offset_ = 0;
    };

    Ifd& root() { return root_; }

    // The TIFF stream: "MM", 42, the IFDs and their data.
    QByteArray build();

    static QByteArray bigEndian16(quint16 value);
    static QByteArray bigEndian32(quint32 value);

private:
    void layout(Ifd& ifd, quint32& cursor);
    void write(const Ifd& ifd, QByteArray& out) const;
    Ifd root_;
};

}  // namespace lanternfold::test
