#pragma once

#include <QIcon>

// The share tree's pictures, by index: node pictures and the check slot's state picture.
enum SearchPicture
{
    imgNone = 0,
    imgNetwork = 1,
    imgDomain = 2,
    imgComputer = 3,
    imgDrive = 4,
    imgShare = 5,
    imgCheckSlot = 6,
    imgFound = 7
};

namespace SearchPictures {
// A 16 x 16 picture, drawn for every scale factor at its own resolution.
QIcon Picture(int index);
} // namespace SearchPictures
