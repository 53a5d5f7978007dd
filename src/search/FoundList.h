#pragma once

#include <QString>

#include <mutex>
#include <vector>

class QTreeWidgetItem;

// One find of a search run: the directory that holds the searched file, under the drive or
// share node whose worker found it.
struct SetiRec
{
    QTreeWidgetItem* Node = nullptr;
    QString Path; // ends with "/"
};

// The finds of one search run, in the order they were made. Workers add to it from their own
// threads; the run's end takes them all at once and closes the list, after which a late find (a
// worker asked to stop walks on a little) is dropped rather than kept for nobody.
class FoundList
{
public:
    // False when the list has already been taken.
    bool Add(SetiRec record);
    // Everything found so far; the list is closed from now on.
    std::vector<SetiRec> Take();

private:
    std::mutex m_lock;
    std::vector<SetiRec> m_records;
    bool m_taken = false;
};
