/*
 * Implements the three kinds of parameter entry by branching on T at compile time, then
 * instantiates them for QString, int and bool to match the header's extern declarations. readOr
 * and positiveOr cover a fallback known only at run time and counts that must stay above zero.
 */
#include "store/SystemParams.h"

#include "store/uDataModule.h"

#include <type_traits>

namespace sysparam {

template <typename T>
T TParam<T>::defaultValue() const
{
    // Defaults are stored text: an int default of "" parses to 0, and a bool default is true only
    // when it is exactly "1".
    if constexpr (std::is_same_v<T, int>)
        return defaultText().toInt();
    else if constexpr (std::is_same_v<T, bool>)
        return defaultText() == QLatin1String("1");
    else
        return defaultText();
}

template <typename T>
T TParam<T>::read(TDataModule1 &dm) const
{
    if constexpr (std::is_same_v<T, int>)
        return dm.GetSystemParamInt(name(), defaultValue());
    else if constexpr (std::is_same_v<T, bool>)
        return dm.GetSystemParam(name(), defaultText()) == QLatin1String("1");
    else
        return dm.GetSystemParam(name(), defaultText());
}

template <typename T>
void TParam<T>::write(TDataModule1 &dm, const T &value) const
{
    if constexpr (std::is_same_v<T, int>)
        dm.SetSystemParam(name(), QString::number(value));
    else if constexpr (std::is_same_v<T, bool>)
        dm.SetSystemParam(name(), value ? QStringLiteral("1") : QStringLiteral("0"));
    else
        dm.SetSystemParam(name(), value);
}

template struct TParam<QString>;
template struct TParam<int>;
template struct TParam<bool>;

QString readOr(TDataModule1 &dm, const TTextParam &param, const QString &fallback)
{
    return dm.GetSystemParam(param.name(), fallback);
}

int positiveOr(int value, const TIntParam &param)
{
    // For example, 0 or -5 with SmsOneWordCount gives 70.
    return value > 0 ? value : param.defaultValue();
}

}  // namespace sysparam
