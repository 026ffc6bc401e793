// What the lucky-draw page needs from the window around it.
#pragma once

#include <QStringList>

class ILuckDrawHost {
public:
    virtual ~ILuckDrawHost() = default;
    // The number import: numbers holds the present lines and, after OK, those followed by the new
    // ones. False when cancelled or not available.
    virtual bool ImportMobileNumbers(QStringList &numbers) = 0;
};
