// Compiled into every program that links the user-interface library: registers the skin's
// resources before main(), so forms can name ":/forms/..." pictures from the start.
#include <QtGlobal>

static const int registerUiResources = [] {
    Q_INIT_RESOURCE(ui);
    return 0;
}();
