// A circle through functions: each file calls the other.
int CallsB(int n);

int CallsA(int n)
{
    return n > 0 ? CallsB(n - 1) : 0;
}
