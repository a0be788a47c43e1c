// Caps a number at a limit defined here: Clamp(10) gives 8, Clamp(3) gives 3.
int limit = 8;

int Clamp(int n)
{
    return n < limit ? n : limit;
}
