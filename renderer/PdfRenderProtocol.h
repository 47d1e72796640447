#pragma once

#include <QtGlobal>

// What the viewer and the render helper (ventrola-render) say to each other over the helper's standard
// input and output, in this machine's byte order.
//
// Request, once: kMagic, the page width in pixels, the largest number of pages to render, the length
// of the PDF, then its bytes.
// Answer, a sequence of messages, each a quint32 kind and its fields:
//   Opened   page count
//   Page     index, width, height, then width × height pixels of 4 bytes (QImage::Format_RGB32)
//   Failed   a FailReason
//   Done
namespace PdfRenderProtocol {

constexpr quint32 kMagic = 0x46445056; // "VPDF"

enum Message : quint32 { Opened = 1, Page = 2, Failed = 3, Done = 4 };
enum FailReason : quint32 { Damaged = 1, Password = 2 };

// Bounds both sides hold to: nothing the other side sends is trusted with an allocation beyond them.
constexpr quint32 kMaxWidth = 4096;
constexpr quint32 kMaxAspect = 8; // a page is drawn at most this many times as tall as it is wide
constexpr quint64 kMaxPdfBytes = 256ull * 1024 * 1024;

} // namespace PdfRenderProtocol
