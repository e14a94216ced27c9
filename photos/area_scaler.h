#pragma once
// Scaling a picture down while its rows arrive one by one from a decoder, so the picture never
// has to exist at its decoded size: each pixel of the result is the average of the area of the
// source it covers (the same kind of filter as Qt's smooth scaling when it scales down).
#include <QImage>
#include <QSize>

#include <vector>

namespace pelorix {

class AreaScaler {
  public:
    // Rows of `from` pixels (4 bytes each: blue, green, red, then a byte left alone) go into
    // `into`, which is at most as large either way and of a 32-bit RGB format; its pixels
    // come out opaque.
    AreaScaler(QSize from, QImage& into);

    // The next source row; rows past the last are ignored.
    void addRow(const uchar* row);
    // All rows have come and every row of `into` is written.
    bool done() const { return outRow_ >= height_; }

  private:
    struct Tap {
        int first; // first source column
        int count;
    };
    void emitRow();

    QImage& into_;
    int width_, height_;
    int fromWidth_, fromHeight_;
    double rowsPerRow_; // source rows per result row
    std::vector<Tap> taps_;
    // Weights in 256ths: those of each tap's columns sum to 256, as do the shares of the
    // source rows in a result row, so a channel's sum down a column fits 16 bits.
    std::vector<quint16> weights_;
    std::vector<quint16> sum_; // the current result row so far, summed down, per byte
    int shareSoFar_ = 0;       // of the current result row, in 256ths
    int sourceRow_ = 0;
    int outRow_ = 0;
};

} // namespace pelorix
