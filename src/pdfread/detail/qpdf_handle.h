#pragma once
// Internal to src/pdfread: the object-model handle behind a PdfObject.

#ifndef POINTERHOLDER_TRANSITION
#define POINTERHOLDER_TRANSITION 4
#endif
#include <qpdf/QPDFObjectHandle.hh>

#include "pdfread/reader.h"

namespace qv::pdfread {

struct PdfObject::Handle {
  QPDFObjectHandle object;
};

}  // namespace qv::pdfread
