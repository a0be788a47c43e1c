// A circle through a variable: this file calls the other, which counts in
// this file's variable.
int countA = 0;
void BumpCount();

int Count()
{
    BumpCount();
    return countA;
}
