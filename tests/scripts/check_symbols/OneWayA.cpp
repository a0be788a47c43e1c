// No circle: this file calls the other and reads its variable; the other
// needs nothing of this one.
extern int limit;
int Clamp(int n);

int Use(int n)
{
    return Clamp(n) + limit;
}
