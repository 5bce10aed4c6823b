#pragma once

#include <QCoroTask>

class MemoryIndex;
class MemoryManager;

/// Fills an empty index from the memory files, and from the Markdown notes of an earlier installation if the user's
/// desktop holds any. An index with anything in it is left alone.
QCoro::Task<> migrateExistingMemories(MemoryIndex &index, MemoryManager &manager);
