// Wendrel: the launcher. It grows with the launcher's own work.
int main()
{
    return 0;
}
