// An .xls file straight into the binary workbook reader, then every read cell looked at.
#include "WalkBook.h"

#include "platform/WorkbookBuilder.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    wb::Workbook book;
    wb::WorkbookBuilder builder(book);
    QString error;
    if (wb::readXls(QByteArrayView(data, qsizetype(size)), builder, &error))
        walkBook(book);
    else if (error.isEmpty())
        __builtin_trap();  // a failure always says why
    return 0;
}
