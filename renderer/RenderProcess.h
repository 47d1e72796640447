#pragma once

#include "renderer/Sandbox.h"

#include <QGuiApplication>
#include <QImage>

#include <memory>

class QIODevice;
class QPdfDocument;

// The render helper's process: started locked in, then opening documents and drawing their pages.
namespace RenderProcess {

// Locks the process in as ventrola-render does before it reads a fax: Landlock first, then the Qt
// application, the platform plugin, fonts, the PDF engine and its threads set up by drawing a small
// page of our own, then the system call filter. Null when the process could not be locked in: it
// has then said why in the log and must not read a document.
std::unique_ptr<QGuiApplication> startLockedIn(int &argc, char **argv, Sandbox::Log log);

// Loads a document from bytes that outlive it. False when it cannot be read (see document.error()).
bool load(QPdfDocument &document, QIODevice *bytes);

// The page drawn at `width` on white. A page whose stated size makes no sense is drawn as a blank
// A4 page; one far taller than wide is squeezed to the protocol's largest aspect.
QImage drawPage(QPdfDocument &document, int page, int width);

} // namespace RenderProcess
