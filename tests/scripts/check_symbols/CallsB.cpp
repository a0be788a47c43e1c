// Counts down in turn with CallsA: CallsB(2) calls CallsA(1), then CallsB(0), which gives 1.
int CallsA(int n);

int CallsB(int n)
{
    return n > 0 ? CallsA(n - 1) : 1;
}
