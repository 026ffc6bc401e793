// Binds a dialog's controls to stored values by their object names, with no code per setting:
// a control on a bound panel is a setting by its name and kind alone. The key is the name
// without its three-letter prefix ("chkMinTrayIcon" -> "MinTrayIcon"); the default when nothing
// is stored is the control's integer property "tag" when above 0, else the default of that system
// parameter in store/SystemParams.h, else empty. A bound control whose key is no entry of
// store/SystemParams.h is refused: the constructor raises std::logic_error naming it.
//
//   kind                          loading                          saving
//   QLineEdit, QPlainTextEdit,    the text                         the text
//   QTextEdit (plain)
//   QCheckBox, QRadioButton       checked exactly when "1"         "1" / "0"
//   QSpinBox                      the number (other text: kept)    the number
//   QComboBox                     the index (other text: kept)     the index
//   QDateTimeEdit, QDateEdit      StringToDateTime (empty: kept)   "yyyy-MM-dd HH:mm:ss"
//
// Other widgets (labels, buttons) are skipped; a container that is not bound is walked into.
#pragma once

#include <QPair>
#include <QString>
#include <QVector>
#include <QWidget>

#include <functional>

class TDataModule1;

class TParamBinder {
public:
    using Values = QVector<QPair<QString, QString>>;

    // The bound controls of the panels, in the panels' child order. Raises std::logic_error for a
    // control whose name is no system parameter.
    explicit TParamBinder(const QList<QWidget *> &panels);

    // Puts read(key, default) into every bound control.
    void load(const std::function<QString(const QString &key, const QString &defval)> &read) const;
    // Every bound control's value by key, changed or not.
    Values values() const;

    // Against the system parameters of the data module.
    void loadParams(TDataModule1 &dm) const;
    // Writes every value in one transaction; a failed write raises db::DbError with the reason
    // and leaves every parameter as it was.
    void saveParams(TDataModule1 &dm) const;

private:
    struct Binding {
        QWidget *control;
        QString key;
        QString defval;
    };
    void collect(QWidget *parent);
    QVector<Binding> m_bindings;
};
