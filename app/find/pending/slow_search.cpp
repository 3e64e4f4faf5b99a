// The advice about slow incremental finds is not built yet: nothing is reported.

#include "app/find/pending/stand_ins.h"

void OVNotifySlowIncrementalSearch(double, int) {}
