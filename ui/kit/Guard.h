// No exception may leave an event handler: what escapes becomes an error box and the program goes on.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QString>

#include <concepts>
#include <exception>
#include <functional>
#include <initializer_list>
#include <utility>

namespace ui {

// The text shown for a caught exception: the database's or the library's message.
QString exceptionText(std::exception_ptr error);

// Shows a caught exception in an error box (MsgErr).
void reportException(std::exception_ptr error);

// For a read whose failure a window gets over (it shows what it could read): a damaged file is still
// said, with the way out. Any other error stays the caller's to handle.
void reportIfDamaged(const std::exception &e);

// Runs fn; an exception escaping it is shown with MsgErr. False when fn threw.
bool runGuarded(const std::function<void()> &fn);

// Runs every step, each guarded: one that throws costs only itself. The errors are shown afterwards,
// each distinct text once (a damaged file read by several steps gives one box). False when any threw.
bool runEachGuarded(std::initializer_list<std::function<void()>> steps);

// Wraps a slot so that an exception it throws becomes an error box. Accepts whatever arguments the
// connected signal passes that fn can take, so it works with Qt's argument dropping:
//   connect(btn, &QPushButton::clicked, this, ui::guarded([this] { save(); }));
template <class F>
auto guarded(F fn)
{
    return [fn = std::move(fn)]<class... A>(A &&...args) -> void requires std::invocable<const F &, A...> {
        runGuarded([&] { std::invoke(fn, std::forward<A>(args)...); });
    };
}

template <class T, class M>
auto guarded(T *object, M method)
{
    return [object, method]<class... A>(A &&...args) -> void requires std::invocable<M, T *, A...> {
        runGuarded([&] { std::invoke(method, object, std::forward<A>(args)...); });
    };
}

// Connects each button's click to its handler on owner, guarded:
//   ui::connectClicks(this, {{m_ui->btnAdd, &TFrmX::btnAddClick}, ...});
template <class T>
void connectClicks(T *owner, std::initializer_list<std::pair<QAbstractButton *, void (T::*)()>> clicks)
{
    for (const auto &[button, click] : clicks)
        QObject::connect(button, &QAbstractButton::clicked, owner, guarded(owner, click));
}

}  // namespace ui

// The program's application object: the last net under every event handler.
class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};
