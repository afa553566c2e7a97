// A stub file of the check's fixture: it holds one of the two names its row lists.
void oneStandIn() {}
