#pragma once
// The static helpers all database code and the library threads share. Each area
// of helpers is its own class; CDBFuncs gathers them so callers name one class.

#include "core/Database/DBFuncsSQL.h"

class CDBFuncs : public CDBFuncsSQL {
public:
    CDBFuncs() = delete;
};
