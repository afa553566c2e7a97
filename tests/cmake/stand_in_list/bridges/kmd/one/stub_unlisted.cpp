// A stub file of the check's fixture that has no row.
void unlistedStandIn() {}
