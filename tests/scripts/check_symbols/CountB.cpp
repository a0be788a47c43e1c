// Adds one to CountA.cpp's variable, which Count returns after this call.
extern int countA;

void BumpCount()
{
    ++countA;
}
